// SPDX-License-Identifier: Apache-2.0
// Firmware module "fwupdate": the card's side of "d_fwupdate". The card
// keeps one firmware image, "firmimg.bin" in its file store (put there by an
// upload or fetched from a TFTP server), checks it before programming, and
// reports how the update goes through "d_fwupdate -s".
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/card_state.h"
#include "emulator/event_log.h"
#include "emulator/file_store.h"
#include "emulator/firmware_image.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_update_progress.h"
#include "emulator/fw_values.h"
#include "emulator/tftp_client.h"
#include "zep/libzep.h"

namespace zep::emu {

namespace {

using fwupd::Phase;
using fwupd::Plan;

constexpr std::string_view kHeldImage = files::kImageFile;
constexpr int kBadImage = 10;  // firmware code: the held image does not pass its checks
constexpr int kBusy = 11;      // firmware code: an update is already under way
constexpr uint16_t kTftpPort = 69;

constexpr std::string_view kUsage =
    "d_fwupdate [-s] [-c] [-u [-D] [-w] [-i <client>]] [-g -a <host[:port]> [-d <path>]]";

// The image name each platform looks for on a TFTP server.
struct ImageName {
  std::string_view platformNumber;
  std::string_view name;
};

constexpr ImageName kImageNames[] = {
    {"1", "firmimg.bin"}, {"2", "firmimg.rm1"}, {"3", "firmimg.bm1"}, {"4", "firmimg.cm1"}, {"5", "firmimg.dm1"},
};

std::string_view imageNameOf(const PlatformProfile &platform) {
  for (const ImageName &row : kImageNames)
    if (row.platformNumber == platform.platformNumber) return row.name;
  return kHeldImage;
}

uint32_t platformNumberOf(const PlatformProfile &platform) {
  return static_cast<uint32_t>(std::stoul(std::string(platform.platformNumber)));
}

std::optional<std::string> heldImage(Database &db) { return files::read(db, kHeldImage); }

// Keeps a loaded image for a later "-u", when the store has room for it.
bool holdImage(Database &db, std::int64_t now, std::string_view data) {
  if (files::checkPut(db, kHeldImage, data.size()) != ZEP_ST_OK) return false;
  files::write(db, kHeldImage, data, now);
  return true;
}

// ---- Where a TFTP image comes from -----------------------------------------

struct TftpSource {
  std::string host;
  uint16_t port = kTftpPort;
  std::string file;
};

// "host", "host:port", "[v6]" or "[v6]:port"; a bare v6 address has no port.
std::optional<TftpSource> parseAddress(const std::string &text) {
  TftpSource source;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return std::nullopt;
    source.host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return std::nullopt;
      port = text.substr(close + 2);
    }
  } else if (const size_t colon = text.find(':');
             colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    source.host = text.substr(0, colon);
    port = text.substr(colon + 1);
  } else {
    source.host = text;
  }
  if (source.host.empty()) return std::nullopt;
  if (!port.empty()) {
    if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) return std::nullopt;
    const unsigned long value = std::stoul(port);
    if (value == 0 || value > 65535) return std::nullopt;
    source.port = static_cast<uint16_t>(value);
  }
  return source;
}

// The tool doubles each backslash of the path and sends an empty one as "".
// A path is a directory on the server unless it already names this
// platform's image; backslashes are taken as separators.
std::string tftpFile(std::string path, std::string_view imageName) {
  if (path == "\"\"") path.clear();
  std::string plain;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') ++i;
    plain += path[i] == '\\' ? '/' : path[i];
  }
  const size_t slash = plain.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(plain) : std::string_view(plain).substr(slash + 1);
  if (last == imageName) return plain;
  if (!plain.empty() && plain.back() != '/') plain += '/';
  return plain + std::string(imageName);
}

// ---- Plans -------------------------------------------------------------------

Phase loading(const fwupd::Pace &pace, const TftpSource &source) {
  return {fwupd::kLoading, "Loading " + source.file + " from TFTP server " + source.host, pace.loadingQueries,
          pace.loadingSeconds};
}

Phase programming(const fwupd::Pace &pace, const ImageInfo &image) {
  return {fwupd::kProgramming, "Programming firmware " + image.version, pace.programmingQueries,
          pace.programmingSeconds};
}

void endProgrammed(Plan &plan, const ImageInfo &image, const FwOptions &options) {
  const std::string client = options.value('i');
  plan.resetDefaults = options.has('D');
  plan.finalState = fwupd::kCompleted;
  plan.finalText = "Firmware update to " + image.version + " completed";
  plan.installVersion = image.version;
  plan.note = "firmware updated to " + image.version + (client.empty() ? "" : " by " + client);
}

void endRejected(Plan &plan, const ImageInfo &image) {
  plan.finalState = fwupd::kImageRejected;
  plan.finalText = std::string("Update failed: ") + imageFaultText(image.fault);
  plan.note = plan.finalText;
}

// -u on the image the card holds.
Plan programPlan(const fwupd::Pace &pace, const ImageInfo &image, const FwOptions &options) {
  Plan plan;
  if (!image.ok()) {
    endRejected(plan, image);
    return plan;
  }
  plan.phases.push_back(programming(pace, image));
  endProgrammed(plan, image, options);
  return plan;
}

// -g, with or without -u, once the transfer has been tried.
Plan tftpPlan(const fwupd::Pace &pace, const TftpSource &source, const TftpResult &fetched,
              const std::optional<ImageInfo> &image, const FwOptions &options) {
  const bool program = options.has('u');
  Plan plan;
  plan.phases.push_back(loading(pace, source));
  if (!fetched.ok) {
    plan.finalState = fwupd::kTransferFailed;
    plan.finalText = "TFTP transfer failed: " + fetched.error;
    plan.note = plan.finalText;
    return plan;
  }
  const std::string loaded = "Image loaded (" + std::to_string(fetched.data.size()) + " bytes)";
  if (!program) {
    plan.finalState = fwupd::kLoaded;
    plan.finalText = loaded;
    return plan;
  }
  if (!image->ok()) {
    endRejected(plan, *image);
    return plan;
  }
  plan.phases.push_back({fwupd::kLoaded, loaded, 1, 1});
  plan.phases.push_back(programming(pace, *image));
  endProgrammed(plan, *image, options);
  return plan;
}

// ---- Commands ----------------------------------------------------------------

FwReply verifyHeld(FwContext &ctx) {
  const auto data = heldImage(ctx.db);
  if (!data) return fwError(fw::kNotFound, "ERROR: no firmware image on the card\n");
  const ImageInfo image = checkImageFor(*data, platformNumberOf(ctx.platform));
  recordTrace(ctx.db, ctx.now, std::string("fwupdate: image check: ") + imageFaultText(image.fault));
  if (!image.ok()) return fwError(kBadImage, std::string("ERROR: ") + imageFaultText(image.fault) + "\n");
  return fwOk("Firmware image " + image.version + " is valid (" + std::to_string(image.payloadSize) + " bytes)\n");
}

FwReply startProgramming(FwContext &ctx, const FwOptions &options) {
  const auto data = heldImage(ctx.db);
  if (!data) return fwError(fw::kNotFound, "ERROR: no firmware image on the card\n");
  const fwupd::Pace pace = fwupd::readPace(ctx.db);
  const ImageInfo image = checkImageFor(*data, platformNumberOf(ctx.platform));
  // The image has served its one programming: the store does not keep it.
  files::remove(ctx.db, kHeldImage);
  fwupd::startPlan(ctx.db, programPlan(pace, image, options), pace.realTime, ctx.now);
  recordZepLog(ctx.db, ctx.now, ZepLogCategory::FirmwareUpdate, "firmware update started");
  return fwOk("Firmware update started\n");
}

FwReply startTftp(FwContext &ctx, const FwOptions &options) {
  if (!options.has('a')) return usageError("ERROR: -g needs the TFTP server address (-a)\n", kUsage);
  std::optional<TftpSource> source = parseAddress(options.value('a'));
  if (!source) return usageError("ERROR: invalid TFTP server address\n", kUsage);
  source->file = tftpFile(options.value('d'), imageNameOf(ctx.platform));

  const fwupd::Pace pace = fwupd::readPace(ctx.db);
  TftpLimits limits;
  limits.retransmit = std::chrono::milliseconds(std::max(1, pace.tftpWaitMs));
  limits.retries = pace.tftpResends;
  TftpResult fetched = tftpGet(source->host, source->port, source->file, limits);
  std::optional<ImageInfo> image;
  // Programmed at once with -u; held for a later -u otherwise.
  if (fetched.ok && !options.has('u') && !holdImage(ctx.db, ctx.now, fetched.data)) {
    fetched.ok = false;
    fetched.error = "the image does not fit the card's file store";
  }
  if (fetched.ok) image = checkImageFor(fetched.data, platformNumberOf(ctx.platform));
  recordTrace(ctx.db, ctx.now,
              "fwupdate: tftp " + source->host + ":" + std::to_string(source->port) + " " + source->file + ": " +
                  (fetched.ok ? "loaded" : fetched.error));
  fwupd::startPlan(ctx.db, tftpPlan(pace, *source, fetched, image, options), pace.realTime, ctx.now);
  return fwOk("Loading firmware image from " + source->host + "\n");
}

FwReply fwUpdate(FwContext &ctx, FwArgs args) {
  std::string error;
  const std::optional<FwOptions> options = scanFwOptions(args, "sgucDwa:i:d:", error);
  if (!options) return usageError(error, kUsage);
  if (options->has('s')) return fwOk(fwupd::statusQuery(ctx, ctx.now));
  if (options->has('c')) return verifyHeld(ctx);
  if (!options->has('g') && !options->has('u'))
    return usageError("ERROR: nothing to do: give -u, -g, -c or -s\n", kUsage);
  if (fwupd::running(ctx.db, ctx.now)) return fwError(kBusy, "ERROR: a firmware update is already in progress\n");
  return options->has('g') ? startTftp(ctx, *options) : startProgramming(ctx, *options);
}

constexpr FwCommand kCommands[] = {
    {"d_fwupdate", fwUpdate, kNeedFirmware, kAllPlatforms, false, "firmware update: load, verify, program, status",
     kUsage},
};

void seed(FwContext &) {}

}  // namespace

extern const FwModule fwUpdateModule;
const FwModule fwUpdateModule{"fwupdate", fwupd::kSchema, seed, kCommands};

}  // namespace zep::emu
