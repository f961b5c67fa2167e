/*
 * Fills a QTreeWidget with category rows read from the main database. prepare clears the tree and
 * adds one root with the folder icon and the root data. addRows hangs one node per row under a
 * parent, and finish expands and selects the root. The expand functions act on the tree's current
 * item, not on a node passed in. They read children only while that item has none; a call without
 * a sender first deletes the children so they are read again. Partner categories come from BM_DWLB
 * by kind and parent FL; goods categories come from a caller-named table.
 */
#include "core/lists/CategoryTree.h"

#include "core/DataModule.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace till {
namespace {

// The QY_FLAG value of an active row. It is used both as a filter and when the first partner
// category is created.
const QString kActive = QStringLiteral("T");

// A folder of 16 x 16 pixels drawn here: closed, or open with its front flap tipped forward.
QPixmap folderPicture(bool open) {
  // The back, with its tab, is filled darker. The front is filled lighter, either as a rectangle
  // (closed) or as a skewed quadrilateral reaching the right edge (open).
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x8a, 0x60, 0x10), 1));
  QPainterPath back;
  back.moveTo(1.5, 2.5);
  back.lineTo(6.0, 2.5);
  back.lineTo(7.5, 4.5);
  back.lineTo(14.5, 4.5);
  back.lineTo(14.5, 13.5);
  back.lineTo(1.5, 13.5);
  back.closeSubpath();
  p.setBrush(QColor(0xe0, 0xa8, 0x30));
  p.drawPath(back);
  p.setBrush(QColor(0xff, 0xd4, 0x60));
  if (open)
    p.drawPolygon(QPolygonF({{4.0, 7.5}, {15.5, 7.5}, {13.0, 13.5}, {1.5, 13.5}}));
  else
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
  return picture;
}

// The picture of a category node: the closed folder, the open one while the node is selected.
QIcon nodeIcon() {
  QIcon icon;
  icon.addPixmap(folderPicture(false), QIcon::Normal);
  icon.addPixmap(folderPicture(true), QIcon::Selected);
  return icon;
}

// The code "101" with the name "Fruit" shows "101.Fruit". The tooltip carries the full text when
// the column cuts it. The parent must already have an icon, as prepare's root does.
QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& code, const QString& name) {
  auto* node = new QTreeWidgetItem(parent, QStringList{code + QLatin1Char('.') + name});
  node->setData(0, Qt::UserRole, code);
  node->setToolTip(0, node->text(0));
  node->setIcon(0, parent->icon(0));  // every node shares the root's pictures
  return node;
}

void addRows(QTreeWidgetItem* parent, const db::Rows& rows) {
  // Each row must carry the columns BM (the code) and MC (the name).
  for (int i = 0; i < rows.size(); ++i)
    addNode(parent, rows.text(i, QStringLiteral("BM")), rows.text(i, QStringLiteral("MC")));
}

// Clearing first makes a rebuild replace the whole tree. The root's data, such as "%" for
// partners, is what categoryCode returns for the root.
QTreeWidgetItem* prepare(QTreeWidget* tree, const QString& caption, const QString& data) {
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setRootIsDecorated(false);
  tree->setHeaderHidden(true);
  tree->clear();
  auto* root = new QTreeWidgetItem(tree, QStringList{caption});
  root->setData(0, Qt::UserRole, data);
  root->setIcon(0, nodeIcon());
  return root;
}

// Making the root current matters because both expand functions work on currentItem. Without this,
// the first expand would start from no node.
void finish(QTreeWidget* tree, QTreeWidgetItem* root) {
  root->setExpanded(true);
  tree->setCurrentItem(root);
}

// The node whose children are asked for: null when it has them already.
QTreeWidgetItem* nodeToFill(QObject* sender, QTreeWidget* tree) {
  QTreeWidgetItem* node = tree->currentItem();
  if (!node) return nullptr;
  // Without a sender, the old children are deleted, so the check below finds none and the node is
  // read again. With a sender, a node that already has children yields null and nothing is read.
  if (!sender) qDeleteAll(node->takeChildren());
  return node->childCount() > 0 ? nullptr : node;
}

// The extra condition of a goods tree with its leading "and" taken off, and the other tests.
db::SqlCondition goodsCondition(const db::SqlCondition& extra, bool withParent, const QString& parent, bool activeOnly) {
  // The anchored, case-insensitive pattern removes only a whole leading word: "AND LX=?" becomes
  // "LX=?", while "ANDX=?" is left intact.
  static const QRegularExpression leadingAnd(QStringLiteral("^and\\b"), QRegularExpression::CaseInsensitiveOption);
  QString e = extra.sql.trimmed();
  e.remove(leadingAnd);
  db::SqlCondition c(e.trimmed(), extra.args);
  if (withParent) c = c && db::SqlCondition(QStringLiteral("FL=?"), {parent});
  if (activeOnly) c = c && db::SqlCondition(QStringLiteral("QY_FLAG=?"), {kActive});
  return c;
}

db::Rows goodsCategories(const QString& table, const db::SqlCondition& c) {
  // The table name is spliced into the SQL text rather than bound. It must therefore pass
  // db::isIdentifier, or a Usage DbError is thrown before any query runs.
  if (!db::isIdentifier(table)) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("非法的表名[%1]").arg(table));
  return mainDb().query(QStringLiteral("select BM,MC from ") + table + c.where() + QStringLiteral(" order by BM"), c.args);
}

}  // namespace

// A null node gives an empty string.
QString categoryCode(const QTreeWidgetItem* node) { return node ? node->data(0, Qt::UserRole).toString() : QString(); }

// Top categories have the parent code "*" in FL. If the insert of the first category fails, the
// second query is still empty and the tree shows the root alone. For kind 2 the created code is
// "201".
void BuildPartnerCategoryTree(QTreeWidget* tree, const QString& rootCaption, int kind) {
  QTreeWidgetItem* root = prepare(tree, rootCaption, QStringLiteral("%"));
  db::Database& db = mainDb();
  const QString sql = QStringLiteral("select BM,MC,LX,FL,QY_FLAG from BM_DWLB where LX=? and FL=? and QY_FLAG=? order by BM");
  const QVariantList args{kind, QStringLiteral("*"), kActive};
  db::Rows rows = db.query(sql, args);
  if (rows.empty()) {
    db.tryExec(QStringLiteral("insert into BM_DWLB(BM,MC,LX,FL,QY_FLAG) values(?,?,?,?,?)"),
               {QString::number(kind) + QStringLiteral("01"), QStringLiteral("第一类"), kind, QStringLiteral("*"), kActive});
    rows = db.query(sql, args);
  }
  addRows(root, rows);
  finish(tree, root);
}

// A null scalar means no child row. The dialect's limit clause keeps the answer to one row.
bool PartnerCategoryHasChildren(int kind, const QString& code) {
  db::Database& db = mainDb();
  return !db.scalar(QStringLiteral("select 1 from BM_DWLB where LX=? and FL=? and QY_FLAG=?") + db.dialect().limit(1),
                    {kind, code, kActive})
              .isNull();
}

// The parent code comes from the caller, not from the node. With activeOnly false, inactive
// sub-categories are listed too.
void ExpandPartnerCategoryNode(QObject* sender, QTreeWidget* tree, int kind, const QString& parentCode, bool activeOnly) {
  QTreeWidgetItem* node = nodeToFill(sender, tree);
  if (!node) return;
  QString sql = QStringLiteral("select BM,MC from BM_DWLB where LX=? and FL=?");
  QVariantList args{kind, parentCode};
  if (activeOnly) {
    sql += QStringLiteral(" and QY_FLAG=?");
    args << kActive;
  }
  addRows(node, mainDb().query(sql + QStringLiteral(" order by BM"), args));
  node->setExpanded(true);
}

// The tree's "tag" property is 1 only while the rows are read and added. It returns to 0 whether
// the query succeeds or throws, and the exception reaches the caller. An empty topParent adds no
// FL test.
void BuildGoodsCategoryTree(QTreeWidget* tree, const QString& rootData, const QString& rootCaption,
                            const db::SqlCondition& extra, const QString& table, bool activeOnly,
                            const QString& topParent) {
  tree->setProperty("tag", 1);
  tree->setIndentation(19);
  QTreeWidgetItem* root = prepare(tree, rootCaption, rootData);
  try {
    addRows(root, goodsCategories(table, goodsCondition(extra, !topParent.isEmpty(), topParent, activeOnly)));
  } catch (...) {
    tree->setProperty("tag", 0);
    throw;
  }
  finish(tree, root);
  tree->setProperty("tag", 0);
}

// Unlike the build, this always filters by the parent code.
void ExpandGoodsCategoryNode(QObject* sender, QTreeWidget* tree, const QString& parentCode,
                             const db::SqlCondition& extra, const QString& table, bool activeOnly) {
  QTreeWidgetItem* node = nodeToFill(sender, tree);
  if (!node) return;
  addRows(node, goodsCategories(table, goodsCondition(extra, true, parentCode, activeOnly)));
  node->setExpanded(true);
}

}  // namespace till
