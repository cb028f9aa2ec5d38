// SPDX-License-Identifier: Apache-2.0
// The five table lookups: results, outputs, and outputs left alone on failure.
#include <gtest/gtest.h>

#include <string>

#include "zep/zepctlxt_config.h"

namespace {

// Each row calls spcmpGetGroupIdByName with id preset to -1 and objects to null, and the failing
// rows expect those same values back, so status 254 is checked together with untouched outputs.
// The match is exact: another letter case, a trailing space, an empty name and a null name all
// give 254.
TEST(ObjectLookup, GroupByName) {
  struct Case {
    const char *name;
    int status;
    int groupId;
    const SpcmpObjectDesc *objects;
  } cases[] = {
      {"cfgUserAdmin", 0, 8, spcmpGroupCfgUserAdmin},
      {"cfgOobSnmp", 0, 12, spcmpGroupCfgOobSnmp},
      {"cfgZepSecurity", 0, 18, spcmpGroupCfgSecurity},
      {"cfguseradmin", 254, -1, nullptr},
      {"cfgUserAdmin ", 254, -1, nullptr},
      {"", 254, -1, nullptr},
      {nullptr, 254, -1, nullptr},
  };
  for (const Case &c : cases) {
    // The last row has a null name, so the label needs a printable substitute.
    SCOPED_TRACE(c.name ? c.name : "(null)");
    int id = -1;
    const SpcmpObjectDesc *objects = nullptr;
    EXPECT_EQ(spcmpGetGroupIdByName(c.name, &id, &objects), c.status);
    EXPECT_EQ(id, c.groupId);
    EXPECT_EQ(objects, c.objects);
  }
}

// A group whose table entry has indexMax 0 is reported as having one instance, so group 4 gives 1
// while group 8 gives its 16. A miss returns 1 here, not 254. The preset -7 cannot be mistaken for
// a count, and id 0 must miss although the end row of groupTbl carries it.
TEST(ObjectLookup, IndexMaxCountsAPlainGroupAsOne) {
  struct Case {
    int groupId, status, out;
  } cases[] = {{8, 0, 16}, {11, 0, 16}, {4, 0, 1}, {12, 0, 1}, {0, 1, -7}, {19, 1, -7}, {-1, 1, -7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.groupId);
    int out = -7;
    EXPECT_EQ(getGroupIndexMax(&out, c.groupId), c.status);
    EXPECT_EQ(out, c.out);
  }
}

// Group 12 sits in row 15 of groupTbl, so the number has to be searched for and cannot serve as a
// row position. This lookup hands out the stored indexMax, 0 for a plain group, where
// getGroupIndexMax gives 1.
TEST(ObjectLookup, GroupByNumberFindsRowsOutOfOrder) {
  int indexMax = -1;
  const char *tag = nullptr;
  const SpcmpObjectDesc *objects = nullptr;
  ASSERT_EQ(spcmpGetGroupByOID(12, &indexMax, &tag, &objects), 0);
  EXPECT_EQ(indexMax, 0);
  EXPECT_STREQ(tag, "");
  EXPECT_EQ(objects, spcmpGroupCfgOobSnmp);
  ASSERT_EQ(spcmpGetGroupByOID(10, &indexMax, &tag, &objects), 0);
  EXPECT_EQ(indexMax, 16);
  EXPECT_STREQ(tag, "DD");
  EXPECT_EQ(objects, spcmpGroupCfgDemandDial);

  // The calls above left 16 and "DD" behind, so the outputs get fresh marker values before the
  // failing lookups.
  indexMax = -1;
  tag = "kept";
  objects = nullptr;
  EXPECT_EQ(spcmpGetGroupByOID(19, &indexMax, &tag, &objects), 254);
  EXPECT_EQ(indexMax, -1);
  EXPECT_STREQ(tag, "kept");
  EXPECT_EQ(spcmpGetGroupByOID(0, &indexMax, &tag, &objects), 254);
}

// A miss among objects gives 255, where a missing group gives 254. Id 15 is one past the last
// object, and id 0 is the end row's own id, which must not count as a match. Object 8 has no name,
// and that reads as "" rather than null.
TEST(ObjectLookup, ObjectByNumberStopsAtTheEndRow) {
  const SpcmpObjectDesc *desc = nullptr;
  ASSERT_EQ(spcmpGetObjectByOID(spcmpGroupIdTolmInfo, 14, &desc), 0);
  EXPECT_STREQ(desc->name, "idZepMisc");
  ASSERT_EQ(spcmpGetObjectByOID(spcmpGroupIdTolmInfo, 8, &desc), 0);
  EXPECT_STREQ(desc->name, "");
  EXPECT_STREQ(desc->key, "0x01");
  desc = nullptr;
  EXPECT_EQ(spcmpGetObjectByOID(spcmpGroupIdTolmInfo, 15, &desc), 255);
  EXPECT_EQ(spcmpGetObjectByOID(spcmpGroupIdTolmInfo, 0, &desc), 255);
  EXPECT_EQ(desc, nullptr);
}

// Names must match exactly as the table spells them, letter case included. The empty name fails
// for cfgLanNetworking because all its objects are named; in cfgUserAdmin objects 28, 29 and 30
// are unnamed, and 28 is returned.
TEST(ObjectLookup, ColumnByName) {
  struct Case {
    const SpcmpObjectDesc *table;
    const char *name;
    int status, id;
  } cases[] = {
      {spcmpGroupCfgTraps, "cfgTrapsEnable", 0, 4},
      {spcmpGroupCfgTraps, "cfgtrapsenable", 255, -1},
      {spcmpGroupCfgLanNetworking, "", 255, -1},
      // Unnamed objects are found by the empty name; the first one wins.
      {spcmpGroupCfgTraps, "", 0, 10},
      {spcmpGroupMngTolmControl, "", 0, 1},
      {spcmpGroupCfgUserAdmin, "", 0, 28},
      {spcmpGroupCfgCurrentLanNetworking, "cfgNicCurremtGateway", 0, 4},
      {spcmpGroupCfgCurrentLanNetworking, "cfgNicCurrentGateway", 255, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int id = -1;
    EXPECT_EQ(spcmpGetColumnIdByName(c.table, c.name, &id), c.status);
    EXPECT_EQ(id, c.id);
  }
}

}  // namespace
