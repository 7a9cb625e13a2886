#include "cfgctl/secrets.h"

#include "actions/updateurl.h"
#include "config/schema.h"

#include <set>

namespace cfgctl
{

namespace
{

namespace dbm = quorvad::dbm;
using dbm::ESecret;

constexpr std::string_view s_strSeparators = "?&;";

/// The length of the placeholder that a text begins with; 0 when it begins with none.
std::size_t placeholderLength(std::string_view a_strText)
{
    for (const std::string_view strPlaceholder : quorvad::g_apPlaceholders)
    {
        if (a_strText.substr(0, strPlaceholder.size()) == strPlaceholder)
        {
            return strPlaceholder.size();
        }
    }
    return 0;
}

/// Nothing but placeholders, which the daemon fills in, and separators.
bool isPlaceholder(std::string_view a_strText)
{
    while (!a_strText.empty())
    {
        const bool bSeparator = a_strText.front() == ',' || a_strText.front() == ':';
        const std::size_t uiLength = bSeparator ? 1 : placeholderLength(a_strText);
        if (uiLength == 0)
        {
            return false;
        }
        a_strText.remove_prefix(uiLength);
    }
    return true;
}

/// One part of a query: "name=value" keeps its name; a part without '=' is hidden whole.
std::string hideQueryPart(std::string_view a_strPart)
{
    const std::size_t uiEquals = a_strPart.find('=');
    const std::string_view strName = a_strPart.substr(0, uiEquals == std::string_view::npos ? 0 : uiEquals + 1);
    const std::string_view strValue = a_strPart.substr(strName.size());
    return std::string(strName) + std::string(isPlaceholder(strValue) ? strValue : g_strHidden);
}

std::string hideQuery(std::string_view a_strQuery)
{
    std::string strResult;
    while (true)
    {
        const std::size_t uiEnd = a_strQuery.find_first_of("&;");
        strResult += hideQueryPart(a_strQuery.substr(0, uiEnd));
        if (uiEnd == std::string_view::npos)
        {
            return strResult;
        }
        strResult += a_strQuery[uiEnd];
        a_strQuery.remove_prefix(uiEnd + 1);
    }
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

std::string hideUrl(std::string_view a_strUrl)
{
    const std::size_t uiQuery = a_strUrl.find('?');
    if (uiQuery == std::string_view::npos)
    {
        return hideUserInfo(a_strUrl);
    }
    return hideUserInfo(a_strUrl.substr(0, uiQuery)) + "?" + hideQuery(a_strUrl.substr(uiQuery + 1));
}

/// A URL taken apart at the separators of its query, which stay with the part before them.
std::vector<std::string> splitQuery(const std::string& a_strUrl)
{
    std::vector<std::string> oParts;
    std::size_t uiFrom = 0;
    while (uiFrom < a_strUrl.size())
    {
        const std::size_t uiEnd = a_strUrl.find_first_of(s_strSeparators, uiFrom);
        const std::size_t uiNext = uiEnd == std::string::npos ? a_strUrl.size() : uiEnd + 1;
        oParts.push_back(a_strUrl.substr(uiFrom, uiNext - uiFrom));
        uiFrom = uiNext;
    }
    return oParts;
}

std::string withoutSeparator(const std::string& a_strPart)
{
    return a_strPart.substr(0, a_strPart.find_first_of(s_strSeparators));
}

} // namespace

std::string hideSecret(const std::string& a_strTable, const std::string& a_strColumn, const std::string& a_strValue)
{
    if (a_strValue.empty())
    {
        return a_strValue;
    }
    switch (dbm::secrecyOf(a_strTable, a_strColumn))
    {
    case ESecret::eNone:
        return a_strValue;
    case ESecret::eWhole:
        break;
    case ESecret::eUrl:
        return hideUrl(a_strValue);
    }
    return std::string(g_strHidden);
}

std::string hideTemplate(const std::string& a_strTemplate, const std::vector<std::string>& a_oPublic)
{
    std::string strHidden = hideUrl(a_strTemplate);
    const std::vector<std::string> oHidden = splitQuery(strHidden);
    const std::vector<std::string> oRaw = splitQuery(a_strTemplate);
    if (oHidden.size() != oRaw.size())
    {
        return strHidden;
    }
    std::set<std::string> oKnown;
    for (const std::string& strUrl : a_oPublic)
    {
        for (const std::string& strPart : splitQuery(strUrl))
        {
            oKnown.insert(withoutSeparator(strPart));
        }
    }
    std::string strResult;
    for (std::size_t uiAt = 0; uiAt < oRaw.size(); ++uiAt)
    {
        strResult += oKnown.count(withoutSeparator(oRaw[uiAt])) != 0 ? oRaw[uiAt] : oHidden[uiAt];
    }
    return strResult;
}

void hideSecrets(const std::string& a_strTable, korrin::ValueList& a_oRow)
{
    for (auto& [strColumn, oValue] : a_oRow)
    {
        if (dbm::secrecyOf(a_strTable, strColumn) != ESecret::eNone)
        {
            oValue = korrin::Value(oValue.getType(), hideSecret(a_strTable, strColumn, oValue.getText()));
        }
    }
}

bool hasHiddenPart(const std::string& a_strTable, const std::string& a_strColumn, const std::string& a_strValue)
{
    return dbm::secrecyOf(a_strTable, a_strColumn) != ESecret::eNone &&
           a_strValue.find(g_strHidden) != std::string::npos;
}

} // namespace cfgctl
