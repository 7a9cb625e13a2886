#include "cfgctl/secrets.h"

#include <algorithm>
#include <array>

namespace cfgctl
{

namespace
{

constexpr std::array<std::string_view, 6> s_oPlaceholders{
    "<ipaddr>", "<ipaddr6>", "<domain>", "<username>", "<password>", "<serial>"};

/// Nothing but placeholders, which the daemon fills in, and separators.
bool isPlaceholder(std::string_view a_strText)
{
    while (!a_strText.empty())
    {
        const auto itFound = std::find_if(s_oPlaceholders.begin(),
                                          s_oPlaceholders.end(),
                                          [&](std::string_view a_strPlaceholder)
                                          { return a_strText.substr(0, a_strPlaceholder.size()) == a_strPlaceholder; });
        const bool bSeparator = a_strText.front() == ',' || a_strText.front() == ':';
        if (itFound == s_oPlaceholders.end() && !bSeparator)
        {
            return false;
        }
        a_strText.remove_prefix(bSeparator ? 1 : itFound->size());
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

bool isSecretColumn(const std::string& a_strTable, const std::string& a_strColumn)
{
    return a_strTable == "DynDns" && (a_strColumn == "Password" || a_strColumn == "ServerAddr");
}

} // namespace

std::string hideSecret(const std::string& a_strTable, const std::string& a_strColumn, const std::string& a_strValue)
{
    if (!isSecretColumn(a_strTable, a_strColumn) || a_strValue.empty())
    {
        return a_strValue;
    }
    return a_strColumn == "Password" ? std::string(g_strHidden) : hideUrl(a_strValue);
}

void hideSecrets(const std::string& a_strTable, korrin::ValueList& a_oRow)
{
    for (auto& [strColumn, oValue] : a_oRow)
    {
        if (isSecretColumn(a_strTable, strColumn))
        {
            oValue = korrin::Value(oValue.getType(), hideSecret(a_strTable, strColumn, oValue.getText()));
        }
    }
}

bool hasHiddenPart(const std::string& a_strTable, const std::string& a_strColumn, const std::string& a_strValue)
{
    return isSecretColumn(a_strTable, a_strColumn) && a_strValue.find(g_strHidden) != std::string::npos;
}

} // namespace cfgctl
