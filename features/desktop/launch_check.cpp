#include "features/desktop/launch_check.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace launch_check {

namespace {

QSet<QString> setOf(const char* words) {
    const QStringList list = QString::fromLatin1(words).split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

const QSet<QString>& executable() {
    static const QSet<QString> set = setOf(
        "iso img vhd vhdx dmg sparseimage sparsebundle pkg mpkg command terminal tool action workflow scpt scptd "
        "applescript osax prefpane kext dylib webloc inetloc ad ade adp ahk app application appref-ms asp aspx asx bas "
        "bat bin cab cdxml cer cfg cgi chi chm cmd cnt com conf cpl crt csh der diagcab dll drv eml exe fon fxp gadget "
        "grp hlp hpj hta htt inf ini ins inx isp isu its jar jnlp job js jse jsp key ksh lexe library-ms lnk local lua "
        "mad maf mag mam manifest maq mar mas mat mau mav maw mcf mda mdb mde mdt mdw mdz mht mhtml mjs mmc mof msc "
        "msg msh msh1 msh2 msh1xml msh2xml mshxml msi msp mst ops osd paf pcd phar php php3 php4 php5 php7 phps php-s "
        "pht phtml pif pl plg pm pod prf prg ps1 ps2 ps1xml ps2xml psc1 psc2 psd1 psm1 pssc pst py py3 pyc pyd pyi pyo "
        "pyw pyzw pyz rb reg rgs scf scr sct search-ms settingcontent-ms sh shb shs slk sys swf t tmp u3p url vb vbe "
        "vbp vbs vbscript vdx vsmacros vsd vsdm vsdx vss vssm vssx vst vstm vstx vsw vsx vtx website wlua ws wsc wsf "
        "wsh xbap xll xlsb xlsm xnk xs "
        // Programs and launchers of the Linux desktop.
        "desktop appimage run deb rpm flatpakref snap elf so ko bash zsh fish");
    return set;
}

const QSet<QString>& ipRevealing() {
    static const QSet<QString> set = setOf("htm html svg m4v m3u m3u8 xhtml xml kml kmz xspf wpl");
    return set;
}

const QSet<QString>& known() {
    static const QSet<QString> set = setOf(
        // images
        "afdesign ai avif bmp dng gif heic icns ico jfif jpeg jpg jpg-large jxl nef png png-large psd qoi raw sketch "
        "svg tga tif tiff webp "
        // video
        "3g2 3gp 3gpp aep avi flv h264 m4s m4v mkv mov mp4 mpeg mpg ogv srt tgs tgv vob webm wmv "
        // audio
        "aac ac3 aif amr caf cda cue flac m4a m4b mid midi mp3 ogg opus wav wma "
        // documents
        "pdf doc docx ppt pptx pps ppsx xls xlsx txt rtf odt ods odp csv text log tl tex xspf xml djvu diag ps ost kml "
        "pub epub mobi cbr cbz fb2 prc ris pem p7b m3u m3u8 wpd wpl htm html xhtml key "
        // archives
        "7z arj bz2 gz rar tar xz z zip zst "
        // theme files
        "tdesktop-theme tdesktop-palette tgios-theme attheme "
        // other harmless kinds
        "c cc cpp cxx h m mm swift cs ts class java css ninja cmake patch diff plist gyp gitignore strings asoundrc "
        "torrent csr json xaml md keylayout sql sln xib mk dmg vcd pdb eot ics ips ipa core mem pcap ovpn part pcapng "
        "dmp pkpass dat zxp crash file bak gbr plain dlc fon fnt otf ttc ttf gpx db rss cur tdesktop-endpoints");
    return set;
}

}  // namespace

QString fileExtension(const QString& name) {
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == u'/' || c == u'\\') return {};
        if (c == u'.') return name.mid(i + 1).toLower();
    }
    return {};
}

bool isExecutable(const QString& extension) {
    return executable().contains(extension);
}
bool revealsIp(const QString& extension) {
    return ipRevealing().contains(extension);
}
bool isKnown(const QString& extension) {
    return known().contains(extension);
}

LaunchCheck launchCheck(const QString& name, bool trusted, bool warnIpReveal, const QSet<QString>& allowed) {
    const QString extension = fileExtension(name);
    if (extension.isEmpty()) return LaunchCheck::openWith;
    if (trusted) return LaunchCheck::open;
    if (!isExecutable(extension) && revealsIp(extension) && warnIpReveal) return LaunchCheck::warnIpReveal;
    if (allowed.contains(extension)) return LaunchCheck::open;
    if (isExecutable(extension)) return LaunchCheck::warnExecutable;
    if (!isKnown(extension)) return LaunchCheck::warnOther;
    return LaunchCheck::open;
}

}  // namespace launch_check
