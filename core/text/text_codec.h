#pragma once

// Small strict text helpers for reading proxy links: trimming, UTF-8, percent- and form-decoding,
// query parameters, a lenient URI reader and Base64. Pure functions of their input; a failure is
// an empty optional, never an exception.

#include "base64.h"
#include "percent_decoding.h"
#include "query_parameters.h"
#include "text_scan.h"
#include "text_trim.h"
#include "uri_reader.h"
#include "utf8.h"
