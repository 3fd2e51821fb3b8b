// The kill soak: the real program (`diamondnudge --headless --script FILE --documents
// DIR --file-events`) plays a scripted session (a player's taps, waits, suspends: not
// the automatic player) and is killed with SIGKILL at a random moment, then started
// again on the same folder, over and over. Half of the kills fall at a random time,
// the other half just after the program has said it is about to change a file, so
// many land inside a state write.
//
// The program says every change of the folder before it makes it (its "file" lines),
// so after each kill the soak knows what each file must hold: what its last line said,
// or, for the file of the very last line only, what the line before said. Every file
// is compared byte for byte (size and hash) with that, every state file must load, the
// credits in "gameData.json" must be those of the last write before the kill or the
// one before it, no temporary file may stay behind once the next run has taken the
// folder, and the next run must take the folder (the lock is free after a kill) and
// load what was there: its first save of the game state holds the same record.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace dn7::soak {

struct KillSoakOptions {
  int kills = 200;
  std::uint64_t seed = 1;
  std::string program;    // the diamondnudge program
  std::string resources;  // its assets (passed as --resources)
  std::string folder;     // the documents folder; "" for a fresh temporary one, removed after
  // The longest a run is left before its kill, ms of real time (the random kills fall
  // anywhere in it; a run that ends its script first is a clean exit).
  double longestRunMs = 1500;
  std::ostream* log = nullptr;  // a line per kill
};

struct KillSoakReport {
  bool ok = true;
  int failedAtKill = 0;  // the run (1 for the first) whose check failed
  std::string failure;

  int kills = 0;                  // runs ended by SIGKILL
  int cleanExits = 0;             // runs that finished their script first
  int tookTheFolder = 0;          // runs that got the folder's lock and began to write
  int killsAfterAnnouncedWrite = 0;  // the kills aimed just after a "file" line
  int lastWriteLanded = 0;        // the file of the last line held its new content
  int lastWriteLost = 0;          // it still held the content before
  int tempFilesLeft = 0;          // kills that left a temporary file behind (mid-write)
  std::uint64_t writesSeen = 0;   // "file" lines over all runs
  std::map<std::string, int> lastWriteFile;  // the file of the last line, by kill
  int creditsOfLastWrite = 0, creditsOfWriteBefore = 0;  // what gameData.json held after a kill
  // What the sessions reached, from the state written: gifts opened, match games
  // (spinNumber back to 1), double credits granted, ad rewards chosen, gambles (a stake
  // taken: the balance down by more than a bet).
  std::map<std::string, int> reached;
  double firstCredits = 0, lastCredits = 0;
  int creditChanges = 0;          // restarts that found a balance other than the last one's
  double realSeconds = 0;
};

KillSoakReport runKillSoak(const KillSoakOptions& options);
void printKillSoakReport(const KillSoakOptions& options, const KillSoakReport& report, std::ostream& out);

}  // namespace dn7::soak
