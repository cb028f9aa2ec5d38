// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/user_directory.h"

#include <gtest/gtest.h>

#include "card_fixture.h"

namespace zep::zepd {
namespace {

// Checks the password digest text and the user list that cardUsers() gives over the fixture's
// database. The digest is held against fixed values first, and later tests use passwordDigest() to
// fill their entries. Those tests write through users_ and read back with find() or list(). Where
// the stored rows themselves matter, the same directory is also opened as an emu::Card, to see
// what its numbered objects show.
TEST(PasswordDigest, IsUpperCaseHexMd5) {
  EXPECT_EQ(passwordDigest("password"), "5F9706BFAF87B74CDA08AE7B830DC6D0");
  EXPECT_EQ(passwordDigest(""), "D495655882F9D46F63A4F23FEACB0C09");
}

class CardUsersTest : public CardFixture {
 protected:
  void SetUp() override {
    // The base runs first because the next line dereferences db_.
    CardFixture::SetUp();
    users_ = cardUsers(*db_);
  }
  std::unique_ptr<UserDirectory> users_;
};

TEST_F(CardUsersTest, EntriesLiveInTheUserAdminGroup) {
  ASSERT_TRUE(users_->store({0, "root", passwordDigest("pw1"), 0x1ff}));
  ASSERT_TRUE(users_->store({0, "operator", passwordDigest("pw2"), 0x001}));
  auto root = users_->find("root");
  ASSERT_TRUE(root);
  // The entry was stored with index 0 but comes back as 1: the directory assigns the index.
  // "operator", stored second, is therefore read below as instance 2.
  EXPECT_EQ(root->index, 1);
  EXPECT_EQ(root->digest, passwordDigest("pw1"));
  EXPECT_EQ(root->privilege, 0x1ffu);
  // The same rows the card's numbered objects read: group 8, objects 3 and 5.
  std::unique_ptr<emu::Card> card;
  ASSERT_EQ(emu::Card::open(dir_.path(), card), 0);
  std::string value;
  int fw = -1;
  ASSERT_EQ(card->objectGet(8, 3, 2, value, fw), 0);
  EXPECT_EQ(fw, 0);
  EXPECT_EQ(value, "operator");
  ASSERT_EQ(card->objectGet(8, 5, 2, value, fw), 0);
  EXPECT_EQ(value, "0x001");
  EXPECT_FALSE(users_->find("Root"));
  EXPECT_FALSE(users_->find(""));
}

TEST_F(CardUsersTest, StoringAnExistingNameReplacesItsEntry) {
  ASSERT_TRUE(users_->store({0, "root", passwordDigest("old"), 0x1ff}));
  ASSERT_TRUE(users_->store({0, "root", passwordDigest("new"), 0x003}));
  auto all = users_->list();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].digest, passwordDigest("new"));
  EXPECT_EQ(all[0].privilege, 0x003u);
}

TEST_F(CardUsersTest, SixteenEntriesAtMost) {
  // Names built with append: gcc 12 warns falsely about "u" + to_string() at -O2.
  auto name = [](int i) {
    std::string text = "u";
    text.append(std::to_string(i));
    return text;
  };
  int stored = 0;
  while (stored < 20 && users_->store({0, name(stored), "D", 1})) ++stored;
  // Leaving the loop before 20 means a store was refused. With 16 entries kept, they are u0 to
  // u15, so u0 below is an existing name.
  EXPECT_LT(stored, 20);
  EXPECT_EQ(users_->list().size(), 16u);
  // A full card still takes a change to an existing entry.
  EXPECT_TRUE(users_->store({0, "u0", "E", 1}));
}

TEST_F(CardUsersTest, TheDigestIsNotReadableAsAnObject) {
  ASSERT_TRUE(users_->store({0, "root", passwordDigest("pw1"), 0x1ff}));
  std::unique_ptr<emu::Card> card;
  ASSERT_EQ(emu::Card::open(dir_.path(), card), 0);
  auto root = users_->find("root");
  ASSERT_TRUE(root);
  // Starting from "x" shows that the read succeeds and empties the value, while find() still
  // returns the digest.
  std::string value = "x";
  int fw = -1;
  ASSERT_EQ(card->objectGet(8, 4, root->index, value, fw), 0);
  EXPECT_EQ(value, "");
  EXPECT_EQ(root->digest, passwordDigest("pw1"));
}

}  // namespace
}  // namespace zep::zepd
