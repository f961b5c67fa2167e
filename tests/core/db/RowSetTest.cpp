// Row sets on both engines: rows held on the client with their states and values as read, hooks,
// client-only fields and rows, and the write-back of every change in one transaction with a
// conflict when another connection changed or removed a row; and the item model over them.

#include "core/db/RowSet.h"
#include "core/db/RowSetModel.h"
#include "tests/support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>

using namespace till;
using namespace till::db;
using till::test::DbTest;

namespace {

class RowSetTest : public DbTest {
 protected:
  // The demo goods, written back to BM_SP.
  void openGoods(RowSet& rs) {
    rs.setTable("BM_SP");
    rs.open(db(), "select * from BM_SP order by BM");
    ASSERT_GE(rs.rowCount(), 3);
  }
  QVariant goods(const QString& bm, const QString& col) {
    return db().scalar(QStringLiteral("select %1 from BM_SP where BM=?").arg(col), {bm});
  }
  int goodsCount() { return db().scalar("select count(*) from BM_SP").toInt(); }
};

TEST_P(RowSetTest, InsertChangeAndDeleteAreWrittenInOneTransaction) {
  RowSet rs;
  openGoods(rs);
  const int before = goodsCount();
  EXPECT_FALSE(rs.hasPendingChanges());
  EXPECT_EQ(rs.field("LSJ").type, FieldType::Decimal);
  EXPECT_TRUE(rs.field("BM").inTable);

  const int cable = rs.find("BM", "0201001");
  const int cover = rs.find("BM", "0301001");
  ASSERT_GE(cable, 0);
  ASSERT_GE(cover, 0);
  rs.setValue(cable, "LSJ", 31.5);
  rs.setText(cable, "MC", "快充数据线2米");
  EXPECT_EQ(rs.state(cable), RowState::Modified);
  EXPECT_TRUE(rs.isChanged(cable, rs.fieldIndex("LSJ")));
  EXPECT_DOUBLE_EQ(toNumber(rs.originalValue(cable, rs.fieldIndex("LSJ"))), 29);
  rs.deleteRow(cover);
  const int added = rs.appendRow();
  EXPECT_EQ(rs.state(added), RowState::Inserted);
  EXPECT_EQ(rs.currentRow(), added);
  rs.setValue(added, "BM", "0201002");
  rs.setValue(added, "MC", "数据线'Type-C'");
  rs.setText(added, "LSJ", "19.9");
  EXPECT_TRUE(rs.hasPendingChanges());
  EXPECT_EQ(rs.pendingRowCount(), 3);

  {
    Database::Transaction tx(db());
    rs.applyUpdates(db());
    // Not yet committed: still pending.
    EXPECT_TRUE(rs.hasPendingChanges());
    tx.commit();
  }
  rs.commitUpdates();
  EXPECT_FALSE(rs.hasPendingChanges());
  EXPECT_EQ(rs.state(rs.find("BM", "0201002")), RowState::Unchanged);

  EXPECT_EQ(goodsCount(), before);  // one deleted, one added
  EXPECT_DOUBLE_EQ(toNumber(goods("0201001", "LSJ")), 31.5);
  EXPECT_EQ(goods("0201001", "MC").toString(), QString("快充数据线2米"));
  EXPECT_TRUE(goods("0301001", "MC").isNull());
  EXPECT_EQ(goods("0201002", "MC").toString(), QString("数据线'Type-C'"));
  EXPECT_DOUBLE_EQ(toNumber(goods("0201002", "LSJ")), 19.9);
  // Columns left empty on a new row take their defaults.
  EXPECT_EQ(goods("0201002", "QY_FLAG").toString(), QString("T"));
}

TEST_P(RowSetTest, AChangedRowWritesOnlyItsChangedColumns) {
  RowSet rs;
  openGoods(rs);
  const int phone = rs.find("BM", "0101001");
  // Another till changes the purchase price of the same goods after we read it.
  auto other = testDb().connect();
  other->exec("update BM_SP set JJ=? where BM=?", {1750.25, "0101001"});
  rs.setValue(phone, "LSJ", 2499);
  rs.save(db());
  EXPECT_DOUBLE_EQ(toNumber(goods("0101001", "LSJ")), 2499);
  EXPECT_DOUBLE_EQ(toNumber(goods("0101001", "JJ")), 1750.25);  // not overwritten with what we read
}

TEST_P(RowSetTest, AConflictingChangeIsReportedAndNothingIsWritten) {
  struct Case {
    const char* name;
    const char* otherSql;  // what a second connection does to the cable after we read it
  } cases[] = {
      {"same column changed", "update BM_SP set LSJ=33 where BM='0201001'"},
      {"row deleted", "delete from BM_SP where BM='0201001'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowSet rs;
    openGoods(rs);
    const int before = goodsCount();
    auto other = testDb().connect();
    const int cable = rs.find("BM", "0201001");
    rs.deleteRow(rs.find("BM", "0601001"));     // written first: must be undone
    const int added = rs.appendRow();
    rs.setValue(added, "BM", "0701001");
    rs.setValue(added, "MC", "新品");
    rs.setValue(cable, "LSJ", 35);
    other->exec(c.otherSql);
    const int afterOther = goodsCount();
    try {
      rs.save(db());
      ADD_FAILURE() << "no conflict reported";
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), DbError::Kind::Conflict);
      EXPECT_TRUE(e.text().contains("BM_SP")) << e.text().toStdString();
      EXPECT_TRUE(e.text().contains("0201001")) << e.text().toStdString();
    }
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(goodsCount(), afterOther);
    EXPECT_FALSE(goods("0601001", "MC").isNull());  // the delete was rolled back
    EXPECT_TRUE(goods("0701001", "MC").isNull());   // the insert too
    // The changes stay pending for another try.
    EXPECT_TRUE(rs.hasPendingChanges());
    EXPECT_EQ(rs.pendingRowCount(), 3);
    EXPECT_EQ(rs.state(added), RowState::Inserted);
    other->exec("delete from BM_SP where BM='0701001'");
    if (before == afterOther) other->exec("update BM_SP set LSJ=29 where BM='0201001'");
    else other->exec("insert into BM_SP(BM, MC, LSJ) values('0201001', '快充数据线', 29)");
  }
}

TEST_P(RowSetTest, AFailedWriteOrCommitLeavesThePendingChanges) {
  RowSet rs;
  openGoods(rs);
  const int added = rs.appendRow();
  rs.setValue(added, "BM", "0101001");  // the key of an existing goods item
  rs.setValue(added, "MC", "重复");
  const int cable = rs.find("BM", "0201001");
  rs.setValue(cable, "LSJ", 30);
  EXPECT_THROW(rs.save(db()), DbError);
  EXPECT_FALSE(db().inTransaction());
  EXPECT_DOUBLE_EQ(toNumber(goods("0201001", "LSJ")), 29);
  EXPECT_EQ(rs.pendingRowCount(), 2);

  // Written, but the caller's transaction is rolled back: still pending, nothing in the database.
  rs.setValue(added, "BM", "0101009");
  {
    Database::Transaction tx(db());
    rs.applyUpdates(db());
    tx.rollback();
  }
  EXPECT_TRUE(goods("0101009", "MC").isNull());
  EXPECT_EQ(rs.pendingRowCount(), 2);
  // The next try writes everything.
  rs.save(db());
  EXPECT_EQ(goods("0101009", "MC").toString(), QString("重复"));
  EXPECT_DOUBLE_EQ(toNumber(goods("0201001", "LSJ")), 30);
  EXPECT_FALSE(rs.hasPendingChanges());
}

TEST_P(RowSetTest, ValuesAsReadMatchAgainOnBothEngines) {
  // Fractions, dates and empty texts read back must match the stored row exactly, or every save of
  // such a row would be a false conflict.
  db().exec("insert into XSD_ZB(ID, RQ, ZJE, ZSL, BZ, ZY) values(?, ?, ?, ?, ?, ?)",
            {"T1", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), 0.1, 1.2345, QString(""), QVariant()});
  RowSet rs;
  rs.setTable("XSD_ZB");
  rs.open(db(), "select * from XSD_ZB where ID=?", {"T1"});
  ASSERT_EQ(rs.rowCount(), 1);
  EXPECT_EQ(rs.field("RQ").type, FieldType::DateTime);
  EXPECT_EQ(rs.dateTime(0, "RQ"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
  rs.setValue(0, "ZJE", 0.3);
  rs.setValue(0, "ZSL", 2.5);
  rs.setValue(0, "RQ", QDateTime(QDate(2024, 5, 7), QTime(0, 0)));
  rs.setValue(0, "BZ", "备注");
  rs.setValue(0, "ZY", "摘要");
  EXPECT_NO_THROW(rs.save(db()));
  const Rows r = db().query("select ZJE, ZSL, RQ, BZ, ZY from XSD_ZB where ID='T1'");
  EXPECT_DOUBLE_EQ(r.number(0, "ZJE"), 0.3);
  EXPECT_DOUBLE_EQ(r.number(0, "ZSL"), 2.5);
  EXPECT_EQ(r.dateTime(0, "RQ"), QDateTime(QDate(2024, 5, 7), QTime(0, 0)));
  EXPECT_EQ(r.text(0, "BZ"), QString("备注"));
  EXPECT_EQ(r.text(0, "ZY"), QString("摘要"));
  // Setting a value back to what was read leaves nothing pending.
  rs.setValue(0, "ZJE", 0.30);
  EXPECT_FALSE(rs.hasPendingChanges());
}

TEST_P(RowSetTest, DecimalsNotExactInBinarySaveAgainAndAgain) {
  // A price computed on the till carries binary noise below the column's four decimals; each save
  // writes it at the column's scale and holds what was written, so the next save of the same
  // column still finds the row.
  struct Case {
    double computed;
    double stored;  // LSJ is numeric(16,4): half away from zero, as typed
  } cases[] = {
      {9.31 * 10, 93.1},      // 93.10000000000001
      {0.1 + 0.2, 0.3},       // 0.30000000000000004
      {2.00005, 2.0001},      // just below the half in binary
      {12.34565, 12.3457},
      {-1.00005, -1.0001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.computed);
    RowSet rs;
    openGoods(rs);
    const int cable = rs.find("BM", "0201001");
    // The computed price, another one, the computed one again: each save compares what the one
    // before wrote.
    const std::pair<double, double> edits[] = {{c.computed, c.stored}, {29.5, 29.5}, {c.computed, c.stored}};
    for (const auto& [value, stored] : edits) {
      SCOPED_TRACE(value);
      rs.setValue(cable, "LSJ", value);
      ASSERT_NO_THROW(rs.save(db()));
      // Written at the scale on both engines: the double of the four-decimal text itself.
      EXPECT_EQ(toNumber(goods("0201001", "LSJ")), stored);
      EXPECT_EQ(rs.number(cable, "LSJ"), stored);  // held as written
      EXPECT_FALSE(rs.hasPendingChanges());
    }
    rs.setValue(cable, "LSJ", 29);
    rs.save(db());
  }
}

TEST_P(RowSetTest, MoneyColumnsKeepTheirFourDecimals) {
  // money columns are numeric(19,4) on both engines though the catalogue gives them no scale.
  RowSet rs;
  rs.setTable("BM_WLDW");
  rs.open(db(), "select * from BM_WLDW where BM=?", {"0002"});
  ASSERT_EQ(rs.rowCount(), 1);
  for (double payable : {1234.5678, 0.1 + 0.2, 7.25}) {
    SCOPED_TRACE(payable);
    rs.setValue(0, "YINFYE", payable);
    ASSERT_NO_THROW(rs.save(db()));
    EXPECT_NEAR(toNumber(db().scalar("select YINFYE from BM_WLDW where BM='0002'")), payable, 1e-9);
  }
}

TEST_P(RowSetTest, NoiseBelowTheScaleIsNoChangeOfAnotherTill) {
  // Another program stores a computed price as it is (SQLite keeps every binary digit of it).
  // What a second till does to that price after we read it decides whether our save goes through.
  struct Case {
    const char* name;
    QVariant otherPrice;  // null: the other till does nothing
    bool conflict;
  } cases[] = {
      {"nothing", QVariant(), false},
      {"the same price without the noise", 93.1, false},
      {"the same price as text", QString("93.1000"), false},
      {"one unit of the last decimal more", 93.1001, true},
      {"another price", 93.2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = testDb().connect();
    other->exec("update BM_SP set LSJ=? where BM=?", {9.31 * 10, "0201001"});
    RowSet rs;
    openGoods(rs);
    const int cable = rs.find("BM", "0201001");
    if (c.otherPrice.isValid()) other->exec("update BM_SP set LSJ=? where BM=?", {c.otherPrice, "0201001"});
    rs.setValue(cable, "LSJ", 95.5);
    if (c.conflict) {
      try {
        rs.save(db());
        ADD_FAILURE() << "no conflict reported";
      } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::Conflict);
      }
      EXPECT_DOUBLE_EQ(toNumber(goods("0201001", "LSJ")), c.otherPrice.toDouble());
      EXPECT_TRUE(rs.hasPendingChanges());
    } else {
      EXPECT_NO_THROW(rs.save(db()));
      EXPECT_DOUBLE_EQ(toNumber(goods("0201001", "LSJ")), 95.5);
    }
  }
}

TEST_P(RowSetTest, FieldNamesAndTypesAreTheSameOnBothEngines) {
  RowSet rs;
  rs.setTable("BM_BM");
  rs.open(db(), "select BM, MC as mz2, count(*) as n from BM_BM group by BM, MC order by BM");
  EXPECT_EQ(rs.fieldNames(), (QStringList{"BM", "MZ2", "N"}));
  EXPECT_TRUE(rs.field("BM").inTable);
  EXPECT_FALSE(rs.field("MZ2").inTable);  // an alias is not written back
  EXPECT_EQ(rs.field("N").type, FieldType::Integer);
  EXPECT_EQ(rs.integer(0, "n"), 1);
}

TEST_P(RowSetTest, AColumnOfNoTableKeepsTheFractionsOfLaterRows) {
  // SQLite gives a whole price as an integer: the first row's 30 must not make 29.7 a 30.
  db().exec("update BM_SP set LSJ=30 where BM=(select min(BM) from BM_SP)");
  db().exec("update BM_SP set LSJ=29.7 where BM<>(select min(BM) from BM_SP)");
  RowSet rs;
  rs.open(db(), "select BM, LSJ*1 as P from BM_SP order by BM");
  ASSERT_GE(rs.rowCount(), 2);
  EXPECT_EQ(rs.number(0, "P"), 30);
  EXPECT_EQ(rs.number(1, "P"), 29.7);
}

TEST_P(RowSetTest, IdentityValuesArriveAfterTheCommit) {
  RowSet rs;
  rs.setTable("GG_LOG");
  rs.open(db(), "select * from GG_LOG where 1=0");
  EXPECT_TRUE(rs.field("ID").identity);
  const int a = rs.appendRow();
  rs.setValue(a, "CONTENT", "一");
  const int b = rs.appendRow();
  rs.setValue(b, "CONTENT", "二");
  rs.appendRow();  // left empty: not a pending row and never written
  EXPECT_EQ(rs.pendingRowCount(), 2);
  rs.save(db());
  EXPECT_EQ(db().scalar("select count(*) from GG_LOG").toInt(), 2);
  EXPECT_EQ(rs.integer(b, "ID"), rs.integer(a, "ID") + 1);
  EXPECT_EQ(db().scalar("select CONTENT from GG_LOG where ID=?", {rs.integer(b, "ID")}).toString(), QString("二"));
}

TEST_P(RowSetTest, RowsTakenBackFromTheirStatementsAreTheRowsAsStored) {
  // New rows with and without a column, a changed row, and numbered rows, written inside the
  // caller's transaction: after the commit each row holds what a fresh read gives.
  RowSet rs;
  openGoods(rs);
  const int cable = rs.find("BM", "0201001");
  rs.setText(cable, "LSJ", "30.125");
  for (const auto& [bm, price] : {std::pair{"0201101", "9.9"}, {"0201102", ""}, {"0201103", "1.23456"}}) {
    const int r = rs.appendRow();
    rs.setValue(r, "BM", bm);
    rs.setValue(r, "MC", QStringLiteral("线%1").arg(bm));
    if (*price) rs.setText(r, "LSJ", price);
  }
  RowSet log;
  log.setTable("GG_LOG");
  log.openEmpty(db());
  for (const char* text : {"一", "二"}) log.setValue(log.appendRow(), "CONTENT", text);
  {
    Database::Transaction tx(db());
    const RowSet::ApplyOptions options{.inCallersTransaction = true, .takeStoredRows = true};
    rs.applyUpdates(db(), options);
    log.applyUpdates(db(), options);
    EXPECT_EQ(db().transactionDepth(), 1);
    tx.commit();
  }
  rs.commitUpdates();
  log.commitUpdates();
  EXPECT_FALSE(rs.hasPendingChanges());
  RowSet fresh;
  openGoods(fresh);
  ASSERT_EQ(fresh.rowCount(), rs.rowCount());
  for (int r = 0; r < rs.rowCount(); ++r) {
    const int f = fresh.find("BM", rs.value(r, "BM"));
    ASSERT_GE(f, 0) << rs.text(r, "BM").toStdString();
    for (int c = 0; c < rs.fieldCount(); ++c)
      EXPECT_EQ(rs.value(r, c), fresh.value(f, c)) << rs.text(r, "BM").toStdString() << " " << rs.field(c).name.toStdString();
  }
  EXPECT_EQ(rs.text(rs.find("BM", "0201102"), "QY_FLAG"), QString("T"));  // the column's default
  EXPECT_EQ(log.integer(1, "ID"), log.integer(0, "ID") + 1);
  EXPECT_EQ(db().scalar("select CONTENT from GG_LOG where ID=?", {log.integer(1, "ID")}).toString(), QString("二"));
}

TEST_P(RowSetTest, ClientFieldsAndRowsAreNeverWritten) {
  RowSet rs;
  FieldInfo xz;
  xz.name = "XZ";
  xz.label = "选择";
  xz.size = 1;
  rs.addClientField(xz);
  rs.setTable("BM_BM");
  rs.open(db(), "select BM, MC from BM_BM order by BM");
  ASSERT_TRUE(rs.hasField("XZ"));
  EXPECT_TRUE(rs.field("XZ").client);
  const int all = rs.appendClientRow({{"BM", "%"}, {"MC", "全部"}});
  EXPECT_TRUE(rs.isClientRow(all));
  rs.setValue(0, "XZ", "T");
  EXPECT_FALSE(rs.hasPendingChanges());
  rs.sort({"BM"});
  EXPECT_EQ(rs.text(0, "BM"), QString("%"));  // "%" sorts before the digits
  rs.setValue(0, "MC", "全部门");             // the client row's edits stay on the client
  EXPECT_FALSE(rs.hasPendingChanges());
  rs.save(db());
  EXPECT_EQ(db().scalar("select count(*) from BM_BM where BM='%'").toInt(), 0);
  // A re-open keeps the client field.
  rs.refresh();
  EXPECT_TRUE(rs.hasField("XZ"));
  EXPECT_EQ(rs.find("BM", "%"), -1);
}

TEST_P(RowSetTest, HooksRunOnAssignmentAndTypedText) {
  RowSet rs;
  openGoods(rs);
  QStringList calls;
  rs.setChangeHook("lsj", [&calls](RowSet& r, int row, int col) {
    calls << QStringLiteral("%1:%2").arg(row).arg(r.field(col).name);
    // A hook that writes another field fires that field's hook, not its own again.
    r.setValue(row, "HYJ", r.number(row, "LSJ") - 1);
  });
  rs.setChangeHook("HYJ", [&calls](RowSet&, int, int) { calls << "HYJ"; });
  rs.setTextHook("PFJ", [&calls](RowSet& r, int row, int col, const QString& text) {
    calls << "text:" + text;
    if (text.startsWith('-')) return;  // refused: the field keeps its value
    r.setValue(row, col, text.toDouble() * 2);
  });

  rs.setValue(1, "LSJ", 100);
  EXPECT_EQ(calls, (QStringList{"1:LSJ", "HYJ"}));
  EXPECT_DOUBLE_EQ(rs.number(1, "HYJ"), 99);
  calls.clear();
  rs.setText(1, "PFJ", "7");
  rs.setText(1, "PFJ", "-1");
  EXPECT_EQ(calls, (QStringList{"text:7", "text:-1"}));
  EXPECT_DOUBLE_EQ(rs.number(1, "PFJ"), 14);
  // Text without a hook is converted by the field type; what does not convert is refused.
  EXPECT_THROW(rs.setText(1, "JJ", "abc"), DbError);
  rs.setText(1, "JJ", "");
  EXPECT_TRUE(rs.value(1, "JJ").isNull());
  calls.clear();
  rs.setHooksEnabled(false);
  rs.setValue(1, "LSJ", 5);
  rs.setText(1, "PFJ", "3");
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_DOUBLE_EQ(rs.number(1, "PFJ"), 3);
}

TEST_P(RowSetTest, CancelUpdatesRestoresTheRowsAsRead) {
  RowSet rs;
  openGoods(rs);
  const int n = rs.rowCount();
  rs.setValue(0, "MC", "改名");
  rs.deleteRow(1);
  rs.appendRow();
  rs.cancelUpdates();
  EXPECT_EQ(rs.rowCount(), n);
  EXPECT_FALSE(rs.hasPendingChanges());
  EXPECT_NE(rs.find("BM", "0201001"), -1);
  EXPECT_EQ(rs.text(rs.find("BM", "0101001"), "MC"), QString("星辰X1手机"));
}

TEST_P(RowSetTest, TheModelShowsAndEditsTheRows) {
  RowSet rs;
  openGoods(rs);
  RowSetModel model(&rs);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.rowCount(), rs.rowCount());
  EXPECT_EQ(model.columnCount(), rs.fieldCount());
  const int lsj = model.columnOf("LSJ");
  const int mc = model.columnOf("MC");
  EXPECT_EQ(model.headerData(lsj, Qt::Horizontal, Qt::UserRole).toString(), QString("LSJ"));
  const int phone = rs.find("BM", "0101001");
  EXPECT_EQ(model.data(model.index(phone, lsj)).toString(), QString("2399"));
  EXPECT_EQ(model.data(model.index(phone, mc)).toString(), QString("星辰X1手机"));

  // Typed text goes through the text hook.
  rs.setTextHook("LSJ", [](RowSet& r, int row, int col, const QString& t) { r.setValue(row, col, t.toDouble() + 0.5); });
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  EXPECT_TRUE(model.setData(model.index(phone, lsj), QString("100")));
  EXPECT_DOUBLE_EQ(rs.number(phone, "LSJ"), 100.5);
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(model.data(model.index(phone, 0), Qt::UserRole).toInt(), int(RowState::Modified));
  // A refused value leaves the cell.
  QSignalSpy refused(&model, &RowSetModel::editRefused);
  EXPECT_FALSE(model.setData(model.index(phone, model.columnOf("JJ")), QString("x1")));
  EXPECT_EQ(refused.count(), 1);

  const int rows = model.rowCount();
  rs.appendRow();
  EXPECT_EQ(model.rowCount(), rows + 1);
  rs.deleteRow(0);
  EXPECT_EQ(model.rowCount(), rows);
  const int all = rs.appendClientRow({{"BM", "%"}, {"MC", "全部"}});
  EXPECT_FALSE(model.flags(model.index(all, mc)) & Qt::ItemIsEditable);
  model.setReadOnly(true);
  EXPECT_FALSE(model.flags(model.index(phone, mc)) & Qt::ItemIsEditable);

  FieldInfo info = rs.field("JJ");
  info.visible = false;
  info.label = "进价";
  rs.setFieldDisplay(rs.fieldIndex("JJ"), info);
  EXPECT_EQ(model.headerData(model.columnOf("JJ"), Qt::Horizontal).toString(), QString("进价"));
  QTableView view;
  view.setModel(&model);
  model.applyVisibility(&view);
  EXPECT_TRUE(view.isColumnHidden(model.columnOf("JJ")));
  EXPECT_FALSE(view.isColumnHidden(mc));
  rs.refresh();
  EXPECT_EQ(model.rowCount(), rs.rowCount());
}

TEST_P(RowSetTest, HowAFieldIsShownStaysWhenTheRowsAreReadAgain) {
  RowSet rs;
  openGoods(rs);
  const int cable = rs.find("BM", "0201001");
  FieldInfo info = rs.field("LSJ");
  info.displayFormat = "0.00";
  info.label = "零售价";
  rs.setFieldDisplay(rs.fieldIndex("LSJ"), info);
  EXPECT_EQ(rs.displayText(cable, rs.fieldIndex("LSJ")), "29.00");
  rs.refresh();
  EXPECT_EQ(rs.field("LSJ").displayFormat, "0.00");
  EXPECT_EQ(rs.field("LSJ").label, "零售价");
  EXPECT_EQ(rs.field("LSJ").type, FieldType::Decimal);
  EXPECT_EQ(rs.displayText(rs.find("BM", "0201001"), rs.fieldIndex("LSJ")), "29.00");
  rs.openEmpty(db());
  EXPECT_EQ(rs.field("LSJ").displayFormat, "0.00");
}

TEST_P(RowSetTest, ARowTakesWhatAnotherWindowStoredAndKeepsItsOwnChanges) {
  RowSet rs;
  rs.setRelativeColumns({"JJ"});
  openGoods(rs);
  const int cable = rs.find("BM", "0201001");
  const double cost = rs.number(cable, "JJ");
  rs.setText(cable, "MC", "快充数据线2米");  // the operator's change, not saved yet
  rs.setValue(cable, "JJ", cost + 1);            // a relative change on top of what is stored
  db().exec("update BM_SP set LSJ=35, JJ=JJ+2, MC='数据线' where BM=?", {"0201001"});
  QSignalSpy changed(&rs, &RowSet::valueChanged);
  rs.takeStored(cable, db().query("select * from BM_SP where BM=?", {"0201001"}));
  EXPECT_DOUBLE_EQ(rs.number(cable, "LSJ"), 35);
  EXPECT_FALSE(rs.isChanged(cable, rs.fieldIndex("LSJ")));
  EXPECT_EQ(rs.text(cable, "MC"), "快充数据线2米");
  EXPECT_DOUBLE_EQ(rs.number(cable, "JJ"), cost + 3);
  EXPECT_GE(changed.count(), 2);
  rs.save(db());
  EXPECT_DOUBLE_EQ(goods("0201001", "LSJ").toDouble(), 35);
  EXPECT_DOUBLE_EQ(goods("0201001", "JJ").toDouble(), cost + 3);
  EXPECT_EQ(goods("0201001", "MC").toString(), "快充数据线2米");
}

INSTANTIATE_TEST_SUITE_P(Engines, RowSetTest, TILL_ENGINES);

TEST(RowSetValues, SameValueComparesNumbersByValue) {
  EXPECT_TRUE(sameValue(QVariant(qlonglong(2399)), QVariant(2399.0)));
  EXPECT_TRUE(sameValue(QVariant(), QVariant()));
  EXPECT_FALSE(sameValue(QVariant(), QVariant(QString(""))));
  EXPECT_FALSE(sameValue(QVariant(0.1), QVariant(0.2)));
  EXPECT_TRUE(sameValue(QVariant(0.1 + 0.2), QVariant(0.3)));
  EXPECT_FALSE(sameValue(QVariant(QString("01")), QVariant(QString("1"))));
}

}  // namespace
