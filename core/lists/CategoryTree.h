#pragma once
// The category trees of the partner and goods lists: a root node (data "%") with the top
// categories below it; a node shows "<code>.<name>" and carries its code (Qt::UserRole), with
// the picture of a closed folder (an open one while it is selected); the children of a node are
// read when it is first opened.

#include "core/db/Condition.h"

#include <QString>

class QObject;
class QTreeWidget;
class QTreeWidgetItem;

namespace till {

// The code a node carries.
QString categoryCode(const QTreeWidgetItem* node);

// Partner categories (BM_DWLB) of partner kind `kind`: the active top categories; when there is
// none, the first one (kind + "01", "第一类") is created (a failure to save is ignored).
void BuildPartnerCategoryTree(QTreeWidget* tree, const QString& rootCaption, int kind);
// Adds the categories under `parentCode` to the selected node, once. Without a sender (a refresh
// by the program) the node's children are read again.
void ExpandPartnerCategoryNode(QObject* sender, QTreeWidget* tree, int kind, const QString& parentCode, bool activeOnly);
// True when the partner category of that kind has active sub-categories (a new partner needs a
// category without any).
bool PartnerCategoryHasChildren(int kind, const QString& code);

// Goods categories of `table` (BM_SPLB): those under `topParent` (when given) that pass the extra
// condition (may start with "and"), the active ones only when asked.
void BuildGoodsCategoryTree(QTreeWidget* tree, const QString& rootData, const QString& rootCaption,
                            const db::SqlCondition& extra, const QString& table, bool activeOnly,
                            const QString& topParent);
void ExpandGoodsCategoryNode(QObject* sender, QTreeWidget* tree, const QString& parentCode,
                             const db::SqlCondition& extra, const QString& table, bool activeOnly);

}  // namespace till
