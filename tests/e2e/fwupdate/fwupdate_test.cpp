// SPDX-License-Identifier: Apache-2.0
// fwupdate against an emulated local card: refusals, uploads, updates from a
// TFTP server on loopback, and the card's answers to bad images.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "emulator/firmware_image.h"
#include "sleep_log.h"
#include "support/process.h"
#include "support/row_trace.h"
#include "tftp_server.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// It ends at the colon with no space, so each expectation supplies its own spacing: most continue
// with " ERROR: ...", while the -S refusal has two spaces before its text.
const std::string kHdr = "zepctl fwupdate:";
// Wipes a progress message on a terminal: back to column 0, 75 spaces over the text, back again.
// The tests compare captured bytes, so both the message and this wipe appear in the expected
// output, in the order they were printed.
const std::string kBlank = "\r" + std::string(75, ' ') + "\r";
const std::string kUpdating = "Updating firmware, please wait...";
const std::string kLoading = "Loading file from TFTP server. Please wait...";

// What an upload prints, without a final newline. An upload on its own ends there, so its test
// adds "\n"; with -u the next thing printed is kBlank, so that test appends the rest of the
// update's output instead.
std::string transferred(const std::string &path) {
  return "Transferring file \"" + path + "\" to the ZEP, please wait..." + kBlank +
         "Firmware image file transferred successfully";
}

// The platform is the number written into the image, not a card name: these tests use "1" for
// korva3, "2" for pelo-o and "5" for korva4. A failed ASSERT returns from this helper only, so the
// calling test goes on and fails again at the step that needs the image.
void buildImage(const Card &card, const std::string &platform, const std::string &version, const std::string &path) {
  Result r = card.zepd({"image", "build", "--platform", platform, "--version", version, "-o", path});
  ASSERT_EQ(r.status, 0) << r.err;
}

// The card's own account of the update.
std::string cardStatus(const Card &card) { return card.zepctl({"fwupdate", "-s"}).out; }

// Without this, a query sent straight after programming could meet a card that is still resetting
// and get the reset message instead of the new version, as CardResetsAfterTheUpdate shows.
void quickReset(const Card &card) { ASSERT_EQ(card.zepd({"image", "pace", "--reset-seconds", "0"}).status, 0); }

// Each status query moves the update one step on: the tool's waits are
// skipped in these tests, and a card on the real clock would not keep up.
void perQueryPace(const Card &card) { ASSERT_EQ(card.zepd({"image", "pace", "--clock", "queries"}).status, 0); }

// All rows run against one card, so the two checks after the loop cover them together: if any
// refused command had started an update or left an image behind, the status or the -c answer would
// differ.
TEST(FwupdateE2e, RefusedBeforeAnythingIsSent) {
  Card card("korva3");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Each row breaks one rule. The two file rows show the order of the checks: /tmp/firmimg.dm1 is
  // refused for its name, since this card wants firmimg.bin, and only a file with the right name
  // gets as far as being opened.
  const Case cases[] = {
      {{"fwupdate"}, kHdr + " ERROR: invalid command line, no options/arguments entered.\n"},
      {{"fwupdate", "-g", "-p"}, kHdr + " ERROR: only one of the three is allowed, -g | -M | -p\n"},
      {{"fwupdate", "-f", "a", "-d", "b"}, kHdr + " ERROR: only one of the two is allowed, -f | -d\n"},
      {{"fwupdate", "-p", "-a", "127.0.0.1"}, kHdr + " ERROR: cannot specify \"-a <IP>\" along with the -p option.\n"},
      {{"fwupdate", "-g", "-u", "-f", "firmimg.bin"},
       kHdr + " ERROR: please replace the \"-f <filename>\" with the \"-d /path/from/tftp/root/\" option.\n"},
      {{"fwupdate", "-M"}, kHdr + " ERROR: -M option not supported for this OS.\n"},
      {{"fwupdate", "-S"}, kHdr + "  fwupdStatusPoll is not implimited for this OS\n"},
      {{"fwupdate", "-t", "q"}, kHdr + " ERROR: -t opt argument.\n"},
      {{"fwupdate", "-u", "-f", std::string(160, 'f')}, kHdr + " ERROR: filename too long\n"},
      {{"fwupdate", "-g", "-d", std::string(160, 'd')}, kHdr + " ERROR: dirname too long\n"},
      {{"fwupdate", "-p", "-f", "/tmp/firmimg.dm1"},
       kHdr + " ERROR: This platform requires \"firmimg.bin\" filename.\n"},
      {{"fwupdate", "-p", "-f", "/nonexistent/firmimg.bin"},
       kHdr + " ERROR: cannot open FW update image file \"/nonexistent/firmimg.bin\"\n"},
      {{"fwupdate", "-g", "-u", "-a", std::string(240, '1')}, kHdr + " ERROR: TFTP server address too long\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    Result r = card.zepctl(c.args);
    EXPECT_EQ(r.status, 255) << c.out;
    EXPECT_EQ(r.out, c.out);
  }
  // State 1 is the idle answer. The -c after it fails because no row got as far as transferring an
  // image.
  EXPECT_EQ(cardStatus(card), "1 No firmware update in progress\n");
  EXPECT_EQ(card.zepctl({"fwupdate", "-c"}).out, kHdr + " Firmware: ERROR: no firmware image on the card\n");
}

TEST(FwupdateE2e, UploadNamedFileOnKorva4) {
  Card card("korva4");
  zeptest::TempDir images;
  buildImage(card, "5", "4.30", images.file("firmimg.dm1"));

  // With neither -f nor -d the refusal states the name this platform expects, firmimg.dm1 where
  // the Korva 3 wants firmimg.bin.
  Result missing = card.zepctl({"fwupdate", "-p"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.out, kHdr + " ERROR: This platform requires \"firmimg.dm1\" filename.\n");

  Result upload = card.zepctl({"fwupdate", "-p", "-f", images.file("firmimg.dm1")});
  EXPECT_EQ(upload.status, 0);
  EXPECT_EQ(upload.out, transferred(images.file("firmimg.dm1")) + "\n");
  // The card holds it as firmimg.bin, and it passes the card's check.
  Result check = card.zepctl({"fwupdate", "-c"});
  // A passing check is silent, so the exit status is the only sign of success. The idle status
  // below shows that -p without -u stores the image and starts no update.
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(cardStatus(card), "1 No firmware update in progress\n");
}

TEST(FwupdateE2e, UploadFromDirectoryThenProgramOnPeloO) {
  Card card("pelo-o");
  quickReset(card);
  perQueryPace(card);
  zeptest::TempDir images;
  buildImage(card, "2", "2.51", images.file("firmimg.rm1"));
  const std::string sleeps = images.file("sleeps.log");

  // Only the folder is given; the tool adds the platform's file name, firmimg.rm1, which the
  // expected transfer message then shows in full.
  Result r = card.zepctl({"fwupdate", "-p", "-u", "-d", images.path() + "/"}, fwtest::sleepLog(sleeps));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, transferred(images.file("firmimg.rm1")) + kBlank + kUpdating + kBlank +
                       "Firmware was updated successfully\n");
  // A local card programming itself is given 90 seconds between polls.
  const std::string waits = zeptest::readFile(sleeps);
  // The log has one line per wait, so counting newlines counts waits. At least one must be 90
  // seconds, and two on neighbouring lines would fail the last check.
  EXPECT_EQ(std::count(waits.begin(), waits.end(), '\n'), 7) << waits;
  EXPECT_NE(waits.find("sleep 90\n"), std::string::npos) << waits;
  EXPECT_EQ(waits.find("sleep 90\nsleep 90"), std::string::npos) << waits;

  EXPECT_EQ(card.zepctl({"k3debug", "fwver"}).out, "FIRMWARE_REVISION=2.51\n");
  EXPECT_EQ(cardStatus(card), "0 Firmware update to 2.51 completed\n");
}

// An image comes from anywhere and its version is shown to everyone who asks
// the card: an escape sequence in it reaches no terminal, through the image's
// own listing or through the card once the image is programmed.
TEST(FwupdateE2e, AnImagesVersionIsShownWithoutControlCharacters) {
  // version is the raw text put into the image; shown is what every listing must print in its
  // place.
  struct Case {
    const char *what;
    std::string version;
    std::string shown;
  };
  // Each control character becomes one "?", and the printable rest stays. In the second row the
  // bytes c2 9b are one character in UTF-8, U+009B, so they give a single "?". The literal is
  // split after \x9b because the 2 that follows is a hex digit and would be read as part of the
  // escape.
  const Case cases[] = {
      {"OSC window title", "2.51\x1b]0;owned\x07", "2.51?]0;owned?"},
      {"CSI in C1 form",
       "2.52\xc2\x9b"
       "2J",
       "2.52?2J"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new card for each row, since a finished update changes the version the card reports.
    Card card("pelo-o");
    quickReset(card);
    perQueryPace(card);
    zeptest::TempDir images;
    // zepd image build takes only well-formed versions: the hostile image is
    // made as anyone could make one, by the image format itself.
    zeptest::writeFile(images.file("firmimg.rm1"), zep::emu::buildImage(2, c.version, "payload"));
    Result show = card.zepd({"image", "show", images.file("firmimg.rm1")});
    EXPECT_NE(show.out.find("version " + c.shown + "\n"), std::string::npos) << show.out;
    Result r = card.zepctl({"fwupdate", "-p", "-u", "-d", images.path() + "/"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(card.zepctl({"k3debug", "fwver"}).out, "FIRMWARE_REVISION=" + c.shown + "\n");
    EXPECT_NE(card.zepctl({"getsysinfo"}).out.find("= " + c.shown + " "), std::string::npos);
    EXPECT_EQ(cardStatus(card), "0 Firmware update to " + c.shown + " completed\n");
  }
}

TEST(FwupdateE2e, CardResetsAfterTheUpdate) {
  Card card("korva3");
  // The opposite of quickReset: programming ends after one query, and the 600-second reset is then
  // still running when getsysinfo is sent. The update itself still exits 0, because the reset
  // follows a completed update.
  ASSERT_EQ(
      card.zepd({"image", "pace", "--clock", "queries", "--reset-seconds", "600", "--programming-queries", "1"}).status,
      0);
  zeptest::TempDir images;
  buildImage(card, "1", "3.90", images.file("firmimg.bin"));
  Result r = card.zepctl({"fwupdate", "-p", "-u", "-f", images.file("firmimg.bin")});
  EXPECT_EQ(r.status, 0) << r.out;
  Result after = card.zepctl({"getsysinfo"});
  EXPECT_EQ(after.status, 255);
  EXPECT_EQ(after.out, "The ZEP is currently being reset.  Please retry again later.\n");
}

TEST(FwupdateE2e, BadImagesFailTheUpdate) {
  struct Case {
    std::string platform;  // of the image; the card is a Korva 3
    bool corrupt;
    std::string state;
  };
  // One fault per row: an intact image for another platform, then one with the right platform
  // number but a damaged byte. The leading 5 in both states is the card's failure state, not the
  // platform number.
  const Case cases[] = {
      {"5", false, "5 Update failed: image is for another platform\n"},
      {"1", true, "5 Update failed: image checksum mismatch\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    Card card("korva3");
    zeptest::TempDir images;
    const std::string path = images.file("firmimg.bin");
    buildImage(card, c.platform, "9.99", path);
    if (c.corrupt) {
      std::string bytes = zeptest::readFile(path);
      // XOR with a nonzero mask always changes the byte, and the file keeps its length, so only
      // the checksum can give the damage away.
      bytes[bytes.size() / 2] ^= 0x55;
      zeptest::writeFile(path, bytes);
    }
    // Uploads and checks in one run; 10 is the status of a failed check. The image stays on the
    // card, so the -u below programs it without a transfer and its output starts at kBlank.
    Result check = card.zepctl({"fwupdate", "-p", "-c", "-f", path});
    EXPECT_EQ(check.status, 10) << c.state;
    Result r = card.zepctl({"fwupdate", "-u"});
    EXPECT_EQ(r.status, 255) << c.state;
    EXPECT_EQ(r.out, kBlank + kUpdating + kBlank + c.state);
    // The card still reports its old 3.20 rather than the image's 9.99, so a failed update leaves
    // the running version alone.
    EXPECT_EQ(card.zepctl({"k3debug", "fwver"}).out, "FIRMWARE_REVISION=3.20\n");
  }
}

TEST(FwupdateE2e, TftpLoadAndProgram) {
  // A missing TFTP server fails the test instead of skipping it.
  ASSERT_TRUE(fwtest::tftpdInstalled()) << "tftpd-hpa is missing: run scripts/install-deps.sh";
  fwtest::TftpServer server;
  ASSERT_TRUE(server.running());
  Card card("korva3");
  quickReset(card);
  perQueryPace(card);
  ASSERT_EQ(::mkdir(server.file("fw").c_str(), 0755), 0);
  buildImage(card, "1", "3.77", server.file("fw/firmimg.bin"));

  // Without -u the card only loads the image.
  Result load = card.zepctl({"fwupdate", "-g", "-a", server.address(), "-d", "fw"});
  EXPECT_EQ(load.status, 0) << load.out;
  EXPECT_EQ(load.out, kLoading + kBlank + "File transferred successfully\n");
  EXPECT_EQ(card.zepctl({"fwupdate", "-c"}).status, 0);

  // "/fw/" reaches the same file as "fw" did. The image is fetched again although the card already
  // holds it, so the loading message comes first here too.
  Result update = card.zepctl({"fwupdate", "-g", "-u", "-a", server.address(), "-d", "/fw/"});
  EXPECT_EQ(update.status, 0) << update.out;
  EXPECT_EQ(update.out, kLoading + kBlank + kUpdating + kBlank + "Firmware update completed successfully\n");
  EXPECT_EQ(card.zepctl({"k3debug", "fwver"}).out, "FIRMWARE_REVISION=3.77\n");
}

TEST(FwupdateE2e, TftpFailures) {
  ASSERT_TRUE(fwtest::tftpdInstalled()) << "tftpd-hpa is missing: run scripts/install-deps.sh";
  fwtest::TftpServer server;
  ASSERT_TRUE(server.running());
  Card card("korva3");
  perQueryPace(card);
  buildImage(card, "5", "4.40", server.file("firmimg.bin"));

  // The empty path: the platform's image in the server's root.
  Result wrong = card.zepctl({"fwupdate", "-g", "-u", "-a", server.address()});
  EXPECT_EQ(wrong.status, 255);
  // kUpdating is absent: after a TFTP load the mismatch is reported before the tool announces
  // programming, unlike the -u of an uploaded image in BadImagesFailTheUpdate.
  EXPECT_EQ(wrong.out, kLoading + kBlank + "5 Update failed: image is for another platform\n");

  // Uses the card whose update has just failed, so it also shows that a failed update does not
  // block the next one.
  Result missing = card.zepctl({"fwupdate", "-g", "-u", "-a", server.address(), "-d", "nowhere"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.out, kLoading + kBlank + "6 TFTP transfer failed: TFTP server error 1: File not found\n");
}

// A TFTP "server" on loopback that answers the first request it gets with
// an error packet of its own words; it waits 10 s at most.
class HostileTftp {
 public:
  explicit HostileTftp(std::string words) : words_(std::move(words)) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. If any call
    // fails, the constructor returns before the thread starts and port_ stays 0.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr *>(&at), &size) != 0)
      return;
    port_ = ntohs(at.sin_port);
    // Started last, because answerOnce reads fd_ and words_ from the new thread.
    thread_ = std::thread([this] { answerOnce(); });
  }
  ~HostileTftp() {
    // Join before close: the thread may still be using fd_. If no request ever came, this waits
    // until the poll in answerOnce times out.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  HostileTftp(const HostileTftp &) = delete;
  HostileTftp &operator=(const HostileTftp &) = delete;
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void answerOnce() {
    pollfd p{fd_, POLLIN, 0};
    // A timeout gives 0 and an error -1; either way the thread ends without replying.
    if (poll(&p, 1, 10000) != 1) return;
    char request[600];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    if (recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&from), &size) < 0) return;
    // The explicit length 4 keeps the zero bytes, which would otherwise end the string at once.
    // They are opcode 5 (ERROR) and error code 0, followed by the message and its closing zero
    // byte, as TFTP lays out an error packet.
    const std::string packet = std::string("\0\5\0\0", 4) + words_ + '\0';
    sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr *>(&from), size);
  }
  std::string words_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The server's error text is shown by the update's status: its escape
// sequences are shown escaped, not sent to the terminal.
TEST(FwupdateE2e, ATftpServersErrorTextReachesNoTerminal) {
  HostileTftp server(
      "\x1b]0;owned\x07 \xc2\x9b"
      "2J\r\nforged");
  Card card("korva3");
  perQueryPace(card);
  Result r = card.zepctl({"fwupdate", "-g", "-u", "-a", server.address()});
  EXPECT_EQ(r.status, 255);
  // Escaping here is per byte, unlike the "?" of an image's version: c2 9b becomes \xc2\x9b, two
  // escapes. The CR and LF are escaped as well, so "forged" cannot begin a line of its own.
  EXPECT_EQ(r.out,
            kLoading + kBlank +
                "6 TFTP transfer failed: TFTP server error 0: \\x1b]0;owned\\x07 \\xc2\\x9b2J\\x0d\\x0aforged\n");
}

TEST(FwupdateE2e, StuckCardEndsAtThePollingLimit) {
  ASSERT_TRUE(fwtest::tftpdInstalled()) << "tftpd-hpa is missing: run scripts/install-deps.sh";
  fwtest::TftpServer server;
  ASSERT_TRUE(server.running());
  Card card("korva3");
  // Loading would need 1000 status queries, far more than the 60 waits the tool makes before it
  // gives up, so the card is still loading at the end and its last state, 2, is what gets printed.
  ASSERT_EQ(card.zepd({"image", "pace", "--clock", "queries", "--loading-queries", "1000"}).status, 0);
  buildImage(card, "1", "3.21", server.file("firmimg.bin"));
  const zeptest::TempDir logs;
  Result r = card.zepctl({"fwupdate", "-g", "-u", "-a", server.address()}, fwtest::sleepLog(logs.file("sleeps")));
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, kLoading + kBlank + "2 Loading firmimg.bin from TFTP server 127.0.0.1\n");
  const std::string waits = zeptest::readFile(logs.file("sleeps"));
  EXPECT_EQ(std::count(waits.begin(), waits.end(), '\n'), 60);
}

}  // namespace

namespace {

TEST(ZepdImage, BuildShowAndRefusals) {
  Card card;
  zeptest::TempDir images;
  const std::string path = images.file("firmimg.dm1");
  Result built = card.zepd({"image", "build", "--platform", "5", "--version", "4.30", "--size", "1000", "-o", path});
  ASSERT_EQ(built.status, 0) << built.err;
  Result shown = card.zepd({"image", "show", path});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, "platform 5\nversion 4.30\npayload 1000 bytes\nimage is valid\n");
  // The same seed gives the same image.
  const std::string again = images.file("again");
  ASSERT_EQ(card.zepd({"image", "build", "--platform", "5", "--version", "4.30", "--size", "1000", "-o", again}).status,
            0);
  EXPECT_EQ(zeptest::readFile(again), zeptest::readFile(path));

  std::string bytes = zeptest::readFile(path);
  // One flipped bit is enough to fail the checksum. The listing still prints the platform, version
  // and size, so only the last line and the exit status tell a damaged image from a valid one.
  bytes[500] ^= 1;
  zeptest::writeFile(path, bytes);
  shown = card.zepd({"image", "show", path});
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.out, "platform 5\nversion 4.30\npayload 1000 bytes\nimage checksum mismatch\n");

  // Command-line mistakes exit with 2, apart from the 1 of a damaged image: no subcommand, no
  // output file, a platform that is not a number, a 32-character version, an unknown clock, a
  // negative count and an unknown subcommand.
  const std::vector<std::vector<std::string>> usage = {
      {"image"},
      {"image", "build", "--platform", "5", "--version", "4.30"},
      {"image", "build", "--platform", "x", "--version", "4.30", "-o", path},
      {"image", "build", "--platform", "5", "--version", std::string(32, 'v'), "-o", path},
      {"image", "pace", "--clock", "hourly"},
      {"image", "pace", "--loading-queries", "-1"},
      {"image", "melt"},
  };
  for (const auto &args : usage) EXPECT_EQ(card.zepd(args).status, 2) << args.back();
}

}  // namespace
