#pragma once
// A head office for the download cases: a database of the bench server beside the generated set
// that holds the set's goods (BM_SP) alone, made once and kept like the set, and the download of
// those goods into the set of an engine through the program's own exchange.

#include "bench/Generator.h"

namespace till::bench {

// The goods' names at the head office: as generated, or each one changed (every row of the
// shop's goods is then written again by the next download).
enum class HeadOfficeNames { AsGenerated, Changed };

// Sets the names at the head office (made first when it is not there yet, from the server's set).
void setHeadOfficeNames(HeadOfficeNames names);

// Downloads the head office's goods into the session's account set (bench/Session.h, opened
// before) as the dialog's "开始下载[&A]" does; throws DbError when the download did not finish.
// Returns the rows downloaded.
int downloadGoods();

}  // namespace till::bench
