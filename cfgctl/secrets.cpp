#include "cfgctl/secrets.h"

#include "actions/updateurl.h"
#include "config/schema.h"
#include "vadro/string/replace.h"

#include <set>

namespace cfgctl
{

namespace
{

namespace dbm = quorvad::dbm;
using dbm::ESecret;

/// Only placeholders, which the daemon fills in, and separators.
bool isPlaceholder(std::string_view a_strText)
{
    std::string strRest(a_strText);
    for (const char* pPlaceholder : quorvad::g_apPlaceholders)
    {
        strRest = vadro::string::replaceAllOccurrences(strRest, pPlaceholder, ",");
    }
    return strRest.find_first_not_of(",:") == std::string::npos;
}

/// One part of a query: "name=value" keeps its name; a part without '=' is hidden whole.
std::string hideQueryPart(std::string_view a_strPart)
{
    const std::size_t uiEquals = a_strPart.find('=');
    const std::string_view strName = a_strPart.substr(0, uiEquals == std::string_view::npos ? 0 : uiEquals + 1);
    const std::string_view strValue = a_strPart.substr(strName.size());
    return std::string(strName) + std::string(isPlaceholder(strValue) ? strValue : g_strHidden);
}

/// The URL up to its query: "scheme://user:password@host/path" loses the password, "scheme://key@host/path" the key.
/// A scheme may be missing, as the transfer library allows.
std::string hideUserInfo(std::string_view a_strUrl)
{
    const std::size_t uiScheme = a_strUrl.find("://");
    const std::size_t uiStart = uiScheme == std::string_view::npos ? 0 : uiScheme + 3;
    const std::string_view strAuthority = a_strUrl.substr(uiStart, a_strUrl.find('/', uiStart) - uiStart);
    const std::size_t uiAt = strAuthority.rfind('@');
    if (uiAt == std::string_view::npos)
    {
        return std::string(a_strUrl);
    }
    const std::size_t uiColon = strAuthority.substr(0, uiAt).find(':');
    const std::size_t uiSecret = uiColon == std::string_view::npos ? 0 : uiColon + 1;
    const std::string_view strSecret = strAuthority.substr(uiSecret, uiAt - uiSecret);
    return std::string(a_strUrl.substr(0, uiStart + uiSecret)) +
           std::string(isPlaceholder(strSecret) ? strSecret : g_strHidden) +
           std::string(a_strUrl.substr(uiStart + uiAt));
}

/// The URL up to its query, then the parts of the query.
std::vector<std::string_view> splitUrl(std::string_view a_strUrl)
{
    std::vector<std::string_view> oParts;
    for (std::size_t uiEnd = a_strUrl.find('?'); uiEnd != std::string_view::npos; uiEnd = a_strUrl.find_first_of("&;"))
    {
        oParts.push_back(a_strUrl.substr(0, uiEnd));
        a_strUrl.remove_prefix(uiEnd + 1);
    }
    oParts.push_back(a_strUrl);
    return oParts;
}

} // namespace

std::string hideSecret(const std::string& a_strTable, const std::string& a_strColumn, const std::string& a_strValue)
{
    const ESecret eSecret = dbm::secrecyOf(a_strTable, a_strColumn);
    if (a_strValue.empty() || eSecret == ESecret::eNone)
    {
        return a_strValue;
    }
    return eSecret == ESecret::eUrl ? hideTemplate(a_strValue, {}) : std::string(g_strHidden);
}

std::string hideTemplate(const std::string& a_strTemplate, const std::vector<std::string>& a_oPublic)
{
    std::set<std::string_view> oKnown;
    for (const std::string& strUrl : a_oPublic)
    {
        const std::vector<std::string_view> oParts = splitUrl(strUrl);
        oKnown.insert(oParts.begin(), oParts.end());
    }
    std::string strResult;
    std::size_t uiEnd = 0;
    for (const std::string_view strPart : splitUrl(a_strTemplate))
    {
        const std::string strHidden = uiEnd == 0 ? hideUserInfo(strPart) : hideQueryPart(strPart);
        strResult += oKnown.count(strPart) != 0 ? strPart : strHidden;
        uiEnd += strPart.size();
        strResult += a_strTemplate.substr(uiEnd, 1);
        ++uiEnd;
    }
    return strResult;
}

void hideSecrets(const std::string& a_strTable, Rows& a_oRows)
{
    for (korrin::ValueList& oRow : a_oRows)
    {
        for (auto& [strColumn, oValue] : oRow)
        {
            oValue = {oValue.getType(), hideSecret(a_strTable, strColumn, oValue.getText())};
        }
    }
}

bool hasHiddenPart(const std::string& a_strTable, const std::string& a_strColumn, const std::string& a_strValue)
{
    return dbm::secrecyOf(a_strTable, a_strColumn) != ESecret::eNone &&
           a_strValue.find(g_strHidden) != std::string::npos;
}

} // namespace cfgctl
