#pragma once
// The host file and member of a workbook upload made ready as the request's creation option says.
#include "hcytfutl/db_info.h"
#include "hcytfutl/names.h"
#include "hcytfutl/requests.h"

class LuTfMessageReporter;

namespace hcy {

// System names, then the member added or overridden (or the file created). False after a reported
// failure; *overridden is true once an override stands that the caller removes. Database exceptions
// pass to the caller.
bool prepareWorkbookHostFile(LuTfMessageReporter& reporter, LuTfSendRequest& request, DbInfo& info,
                             LuTfObjectName& name, bool* overridden);

}  // namespace hcy
