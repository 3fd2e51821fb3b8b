// A session of the official Countly Node SDK against the collector:
//   node countly_sdk_client.js SDK_DIR URL APP_KEY DEVICE_ID STORAGE_DIR
// begins a session, records events, sends user details and a non-fatal error, ends
// the session, and exits once the SDK's request queue is empty (15 s at most).
// STORAGE_DIR ends with "/": the SDK puts its file names right after it.
const path = require("path");
const fs = require("fs");
const [sdkDir, url, appKey, deviceId, storage] = process.argv.slice(2);
const Countly = require(path.join(sdkDir, "node_modules", "countly-sdk-nodejs"));

Countly.init({
  app_key: appKey, url, device_id: deviceId, storage_path: storage,
  interval: 100, fail_timeout: 1, session_update: 1, debug: false,
  metrics: { _os: "Linux", _app_version: "7.0.1", _device: "node" },
});
Countly.begin_session(true);
Countly.add_event({ key: "Button Pushed", count: 2, sum: 3.5, dur: 4, segmentation: { name: "Gamble" } });
Countly.add_event({ key: "Ads:_ALL", count: 1, segmentation: { errors: "No Ad Available" } });
Countly.user_details({ name: "Sdk User", username: "sdkuser", picture: "https://avatars.example/old/3.png" });
Countly.log_error(new Error("sdk test error"));

function queueEmpty() {
  for (const f of fs.readdirSync(storage)) {
    if (!f.includes("queue") && !f.includes("event")) continue;
    const text = fs.readFileSync(path.join(storage, f), "utf8").trim();
    if (text !== "" && text !== "[]" && text !== "{}" && !/^\{"[^"]*":\[\]\}$/.test(text)) return false;
  }
  return true;
}

const started = Date.now();
setTimeout(() => {
  Countly.end_session();
  const poll = setInterval(() => {
    if ((queueEmpty() && Date.now() - started > 2500) || Date.now() - started > 15000) {
      clearInterval(poll);
      const ok = queueEmpty();
      if (!ok) console.error("countly_sdk_client: the SDK still holds requests");
      process.exit(ok ? 0 : 1);
    }
  }, 100);
}, 1200);
