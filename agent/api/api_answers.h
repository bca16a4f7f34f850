// Reading the API server's answers: the records of its successes and the
// message of its refusals. Used by the API client only.
#pragma once

#include <string>
#include <string_view>

#include "agent/api/api_records.h"
#include "agent/base/result.h"

namespace corvane {

// The record in an answer's body; the error names what couldn't be read.
template <class Record>
Result<Record> read_answer(std::string_view body);

// What a refusal says: the first text among detail, error_description and
// error of a JSON object body, else the body's first 200 characters.
std::string refusal_message(std::string_view body);

// The error code of an RFC 8628 token answer ("authorization_pending", ...),
// or empty when the body has none.
std::string oauth_error_code(std::string_view body);

}  // namespace corvane
