# The Debian package: `cpack -G DEB` in the build folder. The libraries come from
# dpkg-shlibdeps; what the reader loads at run time without linking it is named here.
set(CPACK_PACKAGE_NAME txtreader)
set(CPACK_PACKAGE_VENDOR "Lanzhou Moying")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TxtReader maintainers <maintainers@lanzhoumoying.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for Chinese novels in plain text files")
set(CPACK_PACKAGE_DESCRIPTION
    "澜舟墨影TXT小说阅读器 shows a Chinese novel stored as a GBK text file one chapter
at a time. It cuts the book into chapters by its headings (第…章, 回, 节, 集, 卷),
steps through them with the global keys Ctrl+Left and Ctrl+Right, remembers
the reading place of every book, keeps the chosen font and background, hides
to the notification area, plays looping background music and downloads
novels from a novel site.
.
The package also holds txtbook, a command that splits a book into chapters
exactly as the reader does.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A font with Chinese characters, Qt's own translations (its dialogs in the user's language), the
# multimedia library whose FFmpeg plugin plays the music, the Wayland platform plugin, and OpenCC
# with its data files (繁简转换).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk | fonts-arphic-uming | fonts-wqy-microhei | fonts-wqy-zenhei, qt6-translations-l10n, libqt6multimedia6, qt6-wayland, libopencc1.1, libopencc-data")
# Reading aloud: Qt's speech-dispatcher plugin, the service and its espeak-ng voices (Mandarin
# among them). Without them the reader runs and its read-aloud command says what is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-speech-speechd-plugin, speech-dispatcher, speech-dispatcher-espeak-ng")
include(CPack)
