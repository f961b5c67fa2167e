/*
 * The single FormLinks is a function-local static, shared by every caller.
 */
#include "core/FormLinks.h"

namespace till {

FormLinks& formLinks() {
  static FormLinks links;
  return links;
}

}  // namespace till
