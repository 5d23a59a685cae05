#include "lingofold/message_id.h"

#include <uuid/uuid.h>

namespace lingofold {

std::string new_message_id() {
  uuid_t id;
  // uuid_generate_time_safe would talk to uuidd; the plain form is enough for ids
  // that only have to be distinct per request.
  uuid_generate_time(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

}  // namespace lingofold
