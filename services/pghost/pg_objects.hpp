#pragma once
// Statements, parameter blocks and catalog requests on server connections.
#include <memory>

#include "platform/hostdb.hpp"

namespace hcy::pghost {

std::unique_ptr<DcStatement> newStatement();
std::unique_ptr<DcParameterBlock> newParameterBlock();
std::unique_ptr<DcCatalogRequest> newCatalogRequest();
bool isServerStatement(const DcStatement& statement);

}  // namespace hcy::pghost
