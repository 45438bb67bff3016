#pragma once
// The options the download tools share: the host folder and the clauses of the query, and the request
// they make.
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "hcytfutl/requests.h"
#include "platform/utf.hpp"

namespace hcy::tools {

struct QueryOptions {
  std::string select = "*", where, orderBy;
  std::vector<std::string> positional;
};

// Reads --dir (sets HCY_HOST_DIR), --select, --where and --order-by; `extra` may take an option of its
// own with its value (it gets the option and the value). False on an unknown option or a bad value.
inline bool parseQueryOptions(int argc, char** argv, QueryOptions* out,
                              const std::function<bool(const std::string&, const char*)>& extra = {}) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--dir" && hasValue) {
      setenv("HCY_HOST_DIR", argv[++i], 1);
    } else if (arg == "--select" && hasValue) {
      out->select = argv[++i];
    } else if (arg == "--where" && hasValue) {
      out->where = argv[++i];
    } else if (arg == "--order-by" && hasValue) {
      out->orderBy = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      if (!extra || !hasValue || !extra(arg, argv[++i])) return false;
    } else {
      out->positional.push_back(arg);
    }
  }
  return true;
}

// A download request of the query over the host file of the system.
inline void setQuery(const QueryOptions& options, LuTfReceiveRequest* request) {
  request->SetDefaults();
  request->HostName = fromUtf8(options.positional[0]);
  request->sql.HostFile = fromUtf8(options.positional[1]);
  request->sql.Select = fromUtf8(options.select);
  request->sql.Where = fromUtf8(options.where);
  request->sql.OrderBy = fromUtf8(options.orderBy);
}

// The file description beside a PC file: its name with the extension replaced by .FDF.
inline std::string descriptionName(const std::string& pcFile) {
  const size_t slash = pcFile.find_last_of('/');
  const size_t dot = pcFile.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? pcFile.substr(0, dot) : pcFile) + ".FDF";
}

}  // namespace hcy::tools
