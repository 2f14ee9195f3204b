#include "service/ScoreTable.h"

#include "service/PostgresTable.h"
#include "service/SqliteTable.h"

namespace {
bool IsPostgresUri(const std::string& strTarget)
{
    return strTarget.rfind("postgresql://", 0) == 0 || strTarget.rfind("postgres://", 0) == 0;
}
}  // namespace

std::unique_ptr<TScoreTable> TScoreTable::Open(const std::string& strTarget, std::string& strError)
{
    if (IsPostgresUri(strTarget))
        return TPostgresTable::Open(strTarget, strError);
    return TSqliteTable::Open(strTarget, strError);
}

std::string TScoreTable::Describe(const std::string& strTarget)
{
    if (!IsPostgresUri(strTarget))
        return strTarget;
    // postgresql://user:password@host/db: the password goes.
    const size_t nScheme = strTarget.find("://") + 3;
    const size_t nAt = strTarget.find('@', nScheme);
    const size_t nColon = strTarget.find(':', nScheme);
    if (nAt == std::string::npos || nColon == std::string::npos || nColon > nAt)
        return strTarget;
    return strTarget.substr(0, nColon) + ":***" + strTarget.substr(nAt);
}
