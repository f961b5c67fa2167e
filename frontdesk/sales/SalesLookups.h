#pragma once
// The lookups of the sales ticket's entry box and customer box, as statements of their own (the
// ticket runs them; the tests compare them with the statements they replaced).

#include "core/db/Condition.h"
#include "core/db/Database.h"

namespace till::frontdesk {

// The goods FindGoods finds (mode 1 an exact code; otherwise barcode or code, and without fast
// search also a part of the initials): active goods, each with the department's stock summed for
// it (SPBM and SL, empty without a stock row), in category and code order; without negative
// stock only goods in stock in the department, and fee goods.
db::Rows LookupGoods(db::Database& db, const QString& stockDept, const QString& text, int mode, bool fastSearch,
                     bool negativeStock);

// The statement of the customer box's lookup: the active partner of the code, and when the text
// was typed also those whose initials, telephone or mobile number hold it, ordered by code.
db::SqlCondition CustomerLookup(db::Database& db, const QString& text, bool typed);

}  // namespace till::frontdesk
