// The libcurl client against a loopback server started by each test. Completions go
// through a poster that only queues; the test thread drains the queue, as the
// runtime's loop does, so every callback must run on the test thread.
#include "platform/curl/curl_http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "loopback_server.h"

namespace dn7::platform {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Stands in for Runtime::post: collects posted functions and the threads that posted.
class PostQueue {
 public:
  // The returned function keeps a pointer to this queue, so the queue must outlive any client
  // holding the poster. It can be called from another thread: the push and the notify both happen
  // under the mutex.
  CurlHttp::Poster poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(fn));
      posterThreads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
    };
  }

  // True once `n` functions are waiting (the limit only matters when a test fails).
  bool waitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so functions posted before this call count as
    // well. It looks at what is queued now, not at a running total: after a drain, waiting for 1
    // means waiting for a new function.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return posted_.size() >= n; });
  }

  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }

  // Runs everything posted so far on the calling thread.
  std::size_t drain() {
    // The list is swapped out under the lock and run after the lock is released. A callback that
    // led to another post would otherwise block on the mutex its own thread holds. Anything posted
    // meanwhile stays queued for the next drain.
    std::vector<std::function<void()>> fns;
    {
      std::lock_guard lock(mutex_);
      fns.swap(posted_);
    }
    for (auto& fn : fns) fn();
    return fns.size();
  }

  std::vector<std::thread::id> posterThreads() {
    std::lock_guard lock(mutex_);
    return posterThreads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::function<void()>> posted_;
  // Grows by one for each post and is not cleared by drain, so it still shows who posted after the
  // functions have run.
  std::vector<std::thread::id> posterThreads_;
};

// Counts the deliveries of one request and where they ran.
struct Outcome {
  int calls = 0;
  HttpResponse response;
  std::thread::id thread;

  // The callback writes through a pointer to this Outcome, so the object must stay alive and in
  // place until the callback has run or the client has dropped it. There is no lock because the
  // callbacks are meant to run inside drain on the test thread. A count, not a flag, lets tests
  // tell a double delivery from a single one.
  std::function<void(const HttpResponse&)> callback() {
    return [this](const HttpResponse& r) {
      ++calls;
      response = r;
      thread = std::this_thread::get_id();
    };
  }
};

HttpRequest make(std::string method, std::string url, std::string body = "",
                 std::map<std::string, std::string> headers = {}, double timeoutSeconds = 5) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.body = std::move(body);
  r.timeoutSeconds = timeoutSeconds;
  return r;
}

HttpRequest get(std::string url, double timeoutSeconds = 5) {
  return make("GET", std::move(url), "", {}, timeoutSeconds);
}

HttpRequest post(std::string url, std::string body, std::map<std::string, std::string> headers = {}) {
  return make("POST", std::move(url), std::move(body), std::move(headers));
}

class CurlHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { http.setPoster(queue.poster()); }

  // Sends one request and returns its response once it has been delivered here.
  HttpResponse fetch(HttpRequest request) {
    // The queue should be empty on entry, since waitFor(1) is satisfied by any waiting function,
    // including one left over from an earlier request. The drain then runs whatever else is queued
    // too.
    Outcome outcome;
    http.request(std::move(request), outcome.callback());
    EXPECT_TRUE(queue.waitFor(1));
    queue.drain();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    return outcome.response;
  }

  test::LoopbackServer server;  // declared first: outlives the client
  // Declared before the client so that it is destroyed after it: the poster handed over in SetUp
  // points into this queue.
  PostQueue queue;
  CurlHttp http;
};

TEST_F(CurlHttpTest, AnswerArrivesOnTheCallersThreadWithLowerCaseHeaderNames) {
  HttpResponse r = fetch(get(server.url("/hello")));

  EXPECT_EQ(r.status, 200);
  EXPECT_FALSE(r.isError);
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(r.errorMessage, "");
  EXPECT_EQ(r.headers["x-custom-header"], "Yes");  // value trimmed
  EXPECT_EQ(r.headers["content-type"], "text/plain");
  // The server sends two Set-Cookie lines, a=1 and b=2. The map holds one value per name, so
  // repeated headers are joined with a comma and a space in the order received.
  EXPECT_EQ(r.headers["set-cookie"], "a=1, b=2");
  for (const auto& [name, value] : r.headers)
    for (char c : name) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << name;

  auto posters = queue.posterThreads();
  ASSERT_EQ(posters.size(), 1u);
  EXPECT_NE(posters[0], std::this_thread::get_id()) << "the worker posts, the caller runs";
}

TEST_F(CurlHttpTest, EveryHttpAnswerIsAResponseNotATransportError) {
  // The server sends no Location header with the 301, so that status comes back as it is, whether
  // or not redirects are followed.
  for (int status : {201, 204, 301, 404, 500, 503}) {
    SCOPED_TRACE(status);
    HttpResponse r = fetch(get(server.url("/status/" + std::to_string(status))));
    EXPECT_EQ(r.status, status);
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(r.body, status == 204 ? "" : "status " + std::to_string(status));
  }
}

TEST_F(CurlHttpTest, SendsMethodHeadersAndBodyAsGiven) {
  struct Case {
    HttpRequest request;
    std::string method;
    std::vector<std::string> sentLines;  // lines expected in the request head
    std::string body;
  };
  // These are 33 bytes, and the expected Content-Length is taken from the same string.
  // Percent-encoding the equals signs would lengthen the body, so both the length line and the
  // body comparison would fail.
  const std::string form = "&score=MTAw&userData=eyJhIjoxfQ==";  // "+/=" not re-encoded
  const std::vector<Case> cases = {
      {get(server.url("/echo")), "GET", {"GET /echo HTTP/1.1"}, ""},
      {post(server.url("/echo?event=userdata&appName=x"), form,
            {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Token", "abc 123"}}),
       "POST",
       {"POST /echo?event=userdata&appName=x HTTP/1.1",
        "Content-Type: application/x-www-form-urlencoded", "X-Token: abc 123",
        "Content-Length: " + std::to_string(form.size())},
       form},
      // The own-record delete: a POST with nothing in it.
      {post(server.url("/echo"), ""), "POST", {"POST /echo HTTP/1.1", "Content-Length: 0"}, ""},
      // Lower-case method names are accepted.
      {make("post", server.url("/echo"), "x=1"), "POST", {}, "x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.request.body);
    HttpResponse r = fetch(c.request);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["x-echo-method"], c.method);
    std::size_t headEnd = r.body.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    // The echoed body is itself a request, so the first blank line divides its head from its body.
    // Adding 2 keeps the line break of the last header, so each expected line can be matched
    // together with its end. Without that end, "Content-Length: 3" would also match
    // "Content-Length: 33".
    std::string head = r.body.substr(0, headEnd + 2);
    for (const auto& line : c.sentLines) EXPECT_THAT(head, HasSubstr(line + "\r\n"));
    EXPECT_THAT(head, Not(HasSubstr("Expect:"))) << "no 100-continue round trip";
    EXPECT_EQ(r.body.substr(headEnd + 4), c.body);
  }
}

TEST_F(CurlHttpTest, CarriesBodiesOfSeveralMegabytesBothWays) {
  HttpResponse down = fetch(get(server.url("/large")));
  ASSERT_EQ(down.status, 200);
  const std::string expected = test::largeBody();
  EXPECT_EQ(down.body.size(), expected.size());
  // Compared with == inside EXPECT_TRUE so that a failure does not print two strings of 5,242,897
  // bytes. The letters depend on their position, so a lost or repeated block shows up even where
  // the size is right.
  EXPECT_TRUE(down.body == expected) << "body differs from what the server sent";

  // 3,145,733 bytes, an odd length, so the last piece sent does not fill a buffer of even size.
  std::string upload = expected.substr(0, 3 * 1024 * 1024 + 5);
  HttpResponse up = fetch(post(server.url("/echo"), upload));
  ASSERT_EQ(up.status, 200);
  ASSERT_GT(up.body.size(), upload.size());
  // By default libcurl announces large posts with Expect: 100-continue and pauses for an interim
  // reply. This server never sends one, so each such upload would sit out that pause.
  EXPECT_THAT(up.body.substr(0, up.body.find("\r\n\r\n")), Not(HasSubstr("Expect:")))
      << "a large body is sent without waiting for 100-continue";
  // The echo is the request head followed by the upload, so the upload must be its exact tail. The
  // size check above keeps the unsigned subtraction from wrapping round.
  EXPECT_TRUE(up.body.compare(up.body.size() - upload.size(), upload.size(), upload) == 0);
}

TEST_F(CurlHttpTest, NoConnectionGivesStatusMinusOne) {
  // A bound socket that never listens: connecting to its port is refused, and nobody
  // else can take the port while the test runs.
  int unused = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at zero, so bind picks a free one and getsockname reads back which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(unused, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(unused, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

  struct Case {
    std::string name;
    HttpRequest request;
    // Empty where the wording does not matter; the test then just requires that some message is
    // present.
    std::string messagePart;
  };
  // The time-out case allows 0.3 s while /slow answers after 2 s, so the limit is reached first.
  // The last two cases carry line breaks that would turn one header into two on the wire; the
  // request must fail as a whole instead of being sent with the extra line.
  const std::vector<Case> cases = {
      {"refused", get(refused), ""},
      // ".invalid" never resolves; a resolver that does not answer runs into the time-out.
      {"unresolved", get("http://nothing-here.invalid/", 1), ""},
      {"closed without an answer", get(server.url("/close")), ""},
      {"time-out", get(server.url("/slow"), 0.3), "timed out"},
      {"scheme other than http", get("ftp://127.0.0.1:" + std::to_string(server.port()) + "/"), ""},
      {"file scheme", get("file:///etc/hostname"), ""},
      {"not an address", get("no address at all"), ""},
      {"unsupported method", make("DELETE", server.url("/echo")), "method"},
      {"header value with a line break",
       post(server.url("/echo"), "", {{"X-A", "1\r\nX-Injected: yes"}}), "header"},
      {"header name with a colon", post(server.url("/echo"), "", {{"X-A: 1\r\nX-B", "2"}}), "header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests the client refuses itself, such as the DELETE, must report through the queue like
    // the others: fetch waits for a posted function and fails if the callback is called directly.
    HttpResponse r = fetch(c.request);
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.body, "");
    EXPECT_TRUE(r.headers.empty());
    EXPECT_NE(r.errorMessage, "");
    if (!c.messagePart.empty()) {
      EXPECT_THAT(r.errorMessage, HasSubstr(c.messagePart));
    }
  }
  ::close(unused);
}

TEST_F(CurlHttpTest, SlowRequestDoesNotHoldBackOthers) {
  Outcome held;
  http.request(get(server.url("/hold")), held.callback());
  // Makes sure the server is already holding the first request before the quick ones start;
  // otherwise they might finish first merely by being early.
  ASSERT_TRUE(server.waitForHeld(1));

  // Sized once and never grown: the callbacks hold pointers to the elements, which a reallocation
  // would leave dangling.
  std::vector<Outcome> quick(5);
  for (std::size_t i = 0; i < quick.size(); ++i)
    http.request(post(server.url("/echo"), "n=" + std::to_string(i)), quick[i].callback());
  ASSERT_TRUE(queue.waitFor(quick.size()));
  queue.drain();
  for (std::size_t i = 0; i < quick.size(); ++i) {
    EXPECT_EQ(quick[i].calls, 1);
    EXPECT_THAT(quick[i].response.body, EndsWith("\r\n\r\nn=" + std::to_string(i)))
        << "each answer reaches its own callback";
  }
  EXPECT_EQ(held.calls, 0);

  server.release();
  ASSERT_TRUE(queue.waitFor(1));
  queue.drain();
  EXPECT_EQ(held.calls, 1);
  EXPECT_EQ(held.response.body, "released");
}

TEST_F(CurlHttpTest, CancelAbortsTheTransferAndItsCompletionNeverRuns) {
  Outcome cancelled;
  // A time-out far beyond the wait below: only the cancel can end this transfer.
  HttpRequestId id = http.request(get(server.url("/hold"), 600), cancelled.callback());
  ASSERT_TRUE(server.waitForHeld(1));
  http.cancel(id);
  // The server counts a hang-up when reading the held connection returns zero bytes, so this
  // proves that the connection was closed, not just that the callback was forgotten.
  EXPECT_TRUE(server.waitForHangUps(1)) << "the worker closed the connection";

  server.release();
  // A complete request after the release gives a stray completion of the cancelled one time to
  // arrive. It would then run in this fetch or in the drain below and raise the count.
  EXPECT_EQ(fetch(get(server.url("/hello"))).status, 200);
  queue.drain();
  EXPECT_EQ(cancelled.calls, 0);
}

TEST_F(CurlHttpTest, CancelDropsACompletionAlreadyPosted) {
  Outcome cancelled;
  HttpRequestId id = http.request(get(server.url("/hello")), cancelled.callback());
  ASSERT_TRUE(queue.waitFor(1));  // posted, not yet run
  http.cancel(id);
  http.cancel(id);         // twice: no effect
  http.cancel(id + 1000);  // unknown: no effect
  // Cancelling does not take the function back out of the queue. It still runs and is counted
  // here, so it has to find out at that moment that its request is no longer wanted.
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(cancelled.calls, 0);

  // Cancelling after delivery is a no-op and the client keeps working.
  Outcome done;
  HttpRequestId doneId = http.request(get(server.url("/hello")), done.callback());
  ASSERT_TRUE(queue.waitFor(1));
  queue.drain();
  http.cancel(doneId);
  EXPECT_EQ(done.calls, 1);
  EXPECT_EQ(fetch(get(server.url("/hello"))).body, "hello");
}

TEST(CurlHttpPoster, CompletionsWaitUntilAPosterIsSet) {
  test::LoopbackServer server;
  PostQueue queue;
  CurlHttp http;
  Outcome kept, cancelled;
  http.request(post(server.url("/echo"), "kept"), kept.callback());
  HttpRequestId dropId = http.request(post(server.url("/echo"), "dropped"), cancelled.callback());
  // This counts answers the server has sent, not answers the client has read. The cancel may
  // therefore meet a transfer still finishing or a completion already waiting for a poster; in
  // both cases the callback must stay silent.
  ASSERT_TRUE(server.waitForAnswered(2));
  http.cancel(dropId);

  http.setPoster(queue.poster());
  ASSERT_TRUE(queue.waitFor(1));
  queue.drain();
  EXPECT_EQ(kept.calls, 1);
  EXPECT_THAT(kept.response.body, EndsWith("kept"));
  EXPECT_EQ(kept.thread, std::this_thread::get_id());
  EXPECT_EQ(cancelled.calls, 0);
}

TEST(CurlHttpShutdown, DestructionDropsPendingRequestsAndUnrunCompletions) {
  test::LoopbackServer server;
  PostQueue queue;
  // The queue and both outcomes are declared outside the block because they are used after the
  // client is destroyed.
  Outcome held, posted;
  {
    CurlHttp http;
    http.setPoster(queue.poster());
    http.request(get(server.url("/hold"), 600), held.callback());
    http.request(get(server.url("/hello")), posted.callback());
    // Both states must be reached before the client goes: one transfer open and one completion
    // queued but not run. With a limit of 600 s on /hold, a destructor that waited for the
    // transfer to end by itself would stall the test.
    ASSERT_TRUE(server.waitForHeld(1));
    ASSERT_TRUE(queue.waitFor(1));
  }  // joins the worker while /hold is still open
  EXPECT_TRUE(server.waitForHangUps(1));
  // The function left in the queue must not touch the destroyed client, and must notice that its
  // callback is no longer to be called.
  EXPECT_EQ(queue.drain(), 1u);  // the completion posted earlier runs after the client is gone
  EXPECT_EQ(posted.calls, 0);
  EXPECT_EQ(held.calls, 0);
}

}  // namespace
}  // namespace dn7::platform
