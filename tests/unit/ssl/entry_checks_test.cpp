// SPDX-License-Identifier: Apache-2.0
// What the three certificate subcommands check before their options, and
// their -f and -t options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_card.h"
#include "support/row_trace.h"
#include "zep/zepctlxt_ssl.h"

namespace {

using ssltest::call;
using ssltest::ScriptedCard;
using zeptest::Output;

using Handler = int (*)(int, char **);

// Pairs a subcommand's name with its handler. The tests pass the name as the first word, and it
// returns in messages such as "zepctl sslcsrgen: ERROR: filename too long".
struct Named {
  const char *name;
  Handler handler;
};
const Named kHandlers[] = {{"sslcsrgen", spadm_cmd_sslcsrgen},
                           {"sslcertupload", spadm_cmd_sslcertupload},
                           {"sslcertdownload", spadm_cmd_sslcertdownload}};

TEST(SslEntry, RemoteOlderTransportIsRefusedBeforeAnything) {
  for (const Named &h : kHandlers) {
    ZEP_TRACE_ROW(kHandlers, h);
    ScriptedCard card;
    g_bRemote = 1;
    g_spadmTransportType = 3;
    // Together with remote mode and transport type 3 this card type makes the entry check fail.
    // The handler must return 255 before it sends anything.
    card_type = CARD_PELO;
    Output out;
    EXPECT_EQ(call(h.handler, {h.name}), 255) << h.name;
    EXPECT_EQ(out.text(),
              "ERROR: Specified command is not supported remotely with target \nZEP "
              "configuration\n");
    EXPECT_TRUE(card.log.empty()) << h.name << ": the firmware level is not even read";
  }
}

TEST(SslEntry, RemoteKorva4OrNewerTransportIsServed) {
  for (const int kind : {3, 4}) {
    ScriptedCard card;
    g_bRemote = 1;
    g_spadmTransportType = kind;
    // The pairs are crossed so that each run meets just one of the two conditions: type 3 with a
    // Korva 4 card, then type 4 with a Korva 3.
    card_type = kind == 3 ? CARD_KORVA4 : CARD_KORVA3;
    // The failing reply proves that the handler got past its entry checks: the certificate command
    // was sent, and its code 1 comes back as the result. The two blanks before -t are part of the
    // scripted line.
    card.on("sslcertget  -t 1", {{"", 1}});
    Output out;
    EXPECT_EQ(call(spadm_cmd_sslcertdownload, {"sslcertdownload", "-t", "1"}), 1);
    EXPECT_EQ(out.text(), "ERROR: SSL certificate download is not supported on the target ZEP\n");
    const bool versionRead = card.lines().front() == "k3debug propget FIRMWARE_REVISION";
    EXPECT_EQ(versionRead, card_type != CARD_KORVA4) << "a Korva 4 needs no level check";
  }
}

TEST(SslEntry, OldFirmwareIsRefused) {
  for (const Named &h : kHandlers) {
    ZEP_TRACE_ROW(kHandlers, h);
    ScriptedCard card;
    // Replaces the revision 3.20 that the constructor scripted. The one line counted below is the
    // query for this revision.
    card.firmware("1.45");
    Output out;
    EXPECT_EQ(call(h.handler, {h.name}), 255) << h.name;
    EXPECT_EQ(out.text(), "ERROR: This command is only supported on ZEP firmware version 2.0 or later.\n");
    EXPECT_EQ(card.lines().size(), 1u);
  }
}

TEST(SslEntry, FileNameMustFitItsBuffer) {
  const std::string longest(159, 'f');
  for (const Named &h : kHandlers) {
    ZEP_TRACE_ROW(kHandlers, h);
    ScriptedCard card;
    Output out;
    EXPECT_EQ(call(h.handler, {h.name, "-f", longest + "g"}), 255) << h.name;
    EXPECT_EQ(out.text(), std::string("zepctl ") + h.name + ": ERROR: filename too long\n");
  }
  ScriptedCard card;
  card.on("sslcertget ", {{"", 0}});
  card.getFileStatuses = {521, 521, 521, 521, 521};
  Output out;
  // The directory prefix is 13 characters long, so dropping 13 from the 159 keeps the total at
  // 159. One more is refused by the loop above. The result is not checked, just that the whole
  // name reaches getFile.
  call(spadm_cmd_sslcertdownload, {"sslcertdownload", "-f", "/nonexistent/" + longest.substr(13)});
  EXPECT_EQ(card.log.back(), "getFile /nonexistent/" + longest.substr(13) + " sslcert") << "159 characters fit";
}

TEST(SslEntry, CertificateTypes) {
  struct Case {
    const char *value;
    bool accepted;
  };
  // The value is read as a number, so "0x2" and "01" pass as 2 and 1. Numbers other than 1 and 2
  // and text that is no number are refused.
  const Case cases[] = {{"1", true},  {"2", true},  {"0x2", true}, {"01", true},
                        {"3", false}, {"0", false}, {"x", false},  {"-1", false}};
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    const std::string line = std::string("sslcertget  -t ") + c.value;
    card.on(line, {{"", 1}});
    Output out;
    const int result = call(spadm_cmd_sslcertdownload, {"sslcertdownload", "-t", c.value});
    if (c.accepted) {
      EXPECT_EQ(result, 1) << c.value;
      EXPECT_EQ(card.lines().back(), line) << "the value goes as typed";
    } else {
      EXPECT_EQ(result, 255) << c.value;
      EXPECT_EQ(out.text(), "zepctl sslcertdownload: ERROR: invalid certificate type\n");
      // The one line is the firmware query, so a refused type does not reach the card although a
      // reply was scripted for it.
      EXPECT_EQ(card.lines().size(), 1u);
    }
  }
}

TEST(SslEntry, ScannerErrorsEndWith255) {
  for (const Named &h : kHandlers) {
    ZEP_TRACE_ROW(kHandlers, h);
    ScriptedCard card;
    Output out;
    EXPECT_EQ(call(h.handler, {h.name, "-z"}), 255) << h.name;
    EXPECT_NE(out.text().find("illegal option -- z"), std::string::npos);
  }
}

}  // namespace
