// SPDX-License-Identifier: Apache-2.0
#include "emulator/tftp_client.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "emulator/curl_easy.h"
#include "emulator/log_text.h"

namespace zep::emu {

namespace {

using Clock = std::chrono::steady_clock;

// Ethernet's 1500 bytes less the IP, UDP and TFTP headers: a block a packet.
constexpr long kBlockSize = 1428;

// The server's TFTP error codes as libcurl reports them. It gives "not
// defined" (0) and "illegal operation" (4) one result, and codes past 7
// none: those are shown as 0.
struct ServerCode {
  CURLcode result;
  int code;
};
constexpr ServerCode kServerCodes[] = {
    {CURLE_TFTP_ILLEGAL, 0},     {CURLE_TFTP_NOTFOUND, 1},       {CURLE_TFTP_PERM, 2},
    {CURLE_REMOTE_DISK_FULL, 3}, {CURLE_TFTP_UNKNOWNID, 5},      {CURLE_REMOTE_FILE_EXISTS, 6},
    {CURLE_TFTP_NOSUCHUSER, 7},  {CURLE_ABORTED_BY_CALLBACK, 0},
};
constexpr std::string_view kServerErrorNote = "TFTP error: ";

struct Transfer {
  TftpLimits limits;
  TftpResult result;
  bool tooLarge = false;
  bool silent = false;
  std::string serverWords;  // the text of the server's error packet, when it sent one
  bool serverSpoke = false;
  curl_off_t received = 0;
  Clock::time_point lastNews = Clock::now();
};

size_t take(char *data, size_t size, size_t count, void *user) {
  auto &transfer = *static_cast<Transfer *>(user);
  const std::size_t n = size * count;
  if (transfer.result.data.size() + n > transfer.limits.maxBytes) {
    transfer.tooLarge = true;
    return 0;  // libcurl tells the server with an error packet
  }
  transfer.result.data.append(data, n);
  return n;
}

// A server silent for all its waits is given up; any block is news.
int pace(void *user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
  auto &transfer = *static_cast<Transfer *>(user);
  if (now != transfer.received) {
    transfer.received = now;
    transfer.lastNews = Clock::now();
    return 0;
  }
  const auto silence = transfer.limits.retransmit * (transfer.limits.retries + 1);
  if (Clock::now() - transfer.lastNews < silence) return 0;
  transfer.silent = true;
  return 1;
}

int note(CURL *, curl_infotype type, char *data, size_t size, void *user) {
  auto &transfer = *static_cast<Transfer *>(user);
  std::string_view text(data, size);
  if (type != CURLINFO_TEXT || text.rfind(kServerErrorNote, 0) != 0) return 0;
  text.remove_prefix(kServerErrorNote.size());
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);  // libcurl's own line end
  transfer.serverWords = std::string(text);
  transfer.serverSpoke = true;
  return 0;
}

// A classic BPF program for the card's socket: a datagram whose source is not
// the server's host is dropped before libcurl sees it, so another host can
// neither start the transfer nor step into it.
std::vector<sock_filter> hostFilter(const sockaddr *server) {
  std::vector<uint32_t> words;
  uint32_t first = 0;
  if (server->sa_family == AF_INET) {
    const auto &v4 = *reinterpret_cast<const sockaddr_in *>(server);
    words.push_back(ntohl(v4.sin_addr.s_addr));
    first = 12;  // the IPv4 header's source address
  } else {
    const auto &v6 = *reinterpret_cast<const sockaddr_in6 *>(server);
    for (int i = 0; i < 4; ++i) {
      uint32_t word = 0;
      std::memcpy(&word, v6.sin6_addr.s6_addr + 4 * i, sizeof word);
      words.push_back(ntohl(word));
    }
    first = 8;  // the IPv6 header's source address
  }
  std::vector<sock_filter> program;
  const auto count = static_cast<unsigned char>(words.size());
  for (unsigned char i = 0; i < count; ++i) {
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(SKF_NET_OFF) + first + 4u * i));
    // Equal: on to the next word; else to the drop at the end.
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, words[i], 0, static_cast<unsigned char>(2 * (count - i - 1) + 1)));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, 0xffffffffu));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
  return program;
}

curl_socket_t openSocket(void *, curlsocktype purpose, curl_sockaddr *address) {
  if (purpose != CURLSOCKTYPE_IPCXN || (address->family != AF_INET && address->family != AF_INET6))
    return CURL_SOCKET_BAD;
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  std::vector<sock_filter> program = hostFilter(&address->addr);
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0) {
    ::close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

std::string url(CURL *h, const std::string &host, uint16_t port, const std::string &file) {
  in6_addr v6{};
  const std::string shownHost = inet_pton(AF_INET6, host.c_str(), &v6) == 1 ? "[" + host + "]" : host;
  // Every byte but the unreserved ones escaped: a "/" or ";mode=" of the
  // path is the file's, never libcurl's.
  std::unique_ptr<char, decltype(&curl_free)> escaped(curl_easy_escape(h, file.data(), static_cast<int>(file.size())),
                                                      curl_free);
  if (!escaped) return {};
  return "tftp://" + shownHost + ":" + std::to_string(port) + "/" + escaped.get();
}

bool setUp(CURL *h, const std::string &address, Transfer &transfer) {
  const auto silence = transfer.limits.retransmit * (transfer.limits.retries + 1);
  const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(transfer.limits.total);
  // The first answer is waited for as long as silence is; libcurl resends
  // the request within that time.
  const long firstAnswerMs = static_cast<long>(std::min(silence, total).count());
  return !address.empty() && curl_easy_setopt(h, CURLOPT_URL, address.c_str()) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_TFTP_BLKSIZE, kBlockSize) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count())) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, firstAnswerMs)) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, openSocket) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, take) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, pace) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_VERBOSE, 1L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, note) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_DEBUGDATA, &transfer) == CURLE_OK;
}

std::string serverError(CURLcode result, const std::string &words) {
  int code = 0;
  for (const ServerCode &known : kServerCodes) {
    if (known.result == result) code = known.code;
  }
  // Any host's words, shown by the update's status: no control byte goes through.
  constexpr std::size_t kShownError = 200;
  const std::string text = loggedText(words, kShownError);
  return "TFTP server error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

// The card's words for a transfer that failed.
std::string failure(CURLcode result, const Transfer &transfer, const std::string &host) {
  if (transfer.tooLarge) return "image larger than the card accepts";
  if (transfer.serverSpoke) return serverError(result, transfer.serverWords);
  if (transfer.silent) return "TFTP server did not answer";
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST: return "cannot resolve TFTP server \"" + host + "\"";
    case CURLE_OPERATION_TIMEDOUT:
      // Once blocks come, only the whole transfer's deadline ends it: a
      // silent server is given up by pace() first.
      if (transfer.received > 0)
        return "TFTP transfer took longer than " + std::to_string(transfer.limits.total.count()) + " s";
      return "TFTP server did not answer";
    case CURLE_COULDNT_CONNECT: return "TFTP server did not answer";
    case CURLE_TFTP_ILLEGAL: return "TFTP server broke the protocol";
    default: return std::string("TFTP transfer failed: ") + curl_easy_strerror(result);
  }
}

}  // namespace

TftpResult tftpGet(const std::string &host, uint16_t port, const std::string &file, const TftpLimits &limits) {
  Transfer transfer;
  transfer.limits = limits;
  curl::Easy easy = curl::makeEasy("tftp");
  if (!easy || !setUp(easy.get(), url(easy.get(), host, port, file), transfer)) {
    transfer.result.error = "cannot start the TFTP client";
    return transfer.result;
  }
  transfer.lastNews = Clock::now();
  const CURLcode result = curl_easy_perform(easy.get());
  if (result == CURLE_OK) {
    transfer.result.ok = true;
    return transfer.result;
  }
  transfer.result.data.clear();
  transfer.result.error = failure(result, transfer, host);
  return transfer.result;
}

}  // namespace zep::emu
