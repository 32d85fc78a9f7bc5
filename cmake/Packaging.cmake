# The Debian package: `cpack -G DEB` in the build folder (docs/install.md).
#
# The installation folder keeps the layout the player and its patch program were made
# for; the package puts it under /opt. The component "desktop" (tools/package) adds the
# launcher, the menu entry, the icon and the package's documents under /usr.

set(TALVENOR_PACKAGE_FOLDER /opt/talvenor-ani CACHE PATH "Installation folder of the Debian package")
set(TALVENOR_PACKAGE_MAINTAINER
    "Talvenor Ani for Linux maintainers <maintainers@users.noreply.c-seed-02f3a9f8.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvenor-ani)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Talvenor Ani for Linux developers")
set(CPACK_PACKAGE_CONTACT ${TALVENOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "English-learning player for animated films (Korean interface)")
# Every install rule runs with the installation folder as its prefix; the desktop
# component's absolute destinations land in the same staging tree.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${TALVENOR_PACKAGE_FOLDER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${TALVENOR_PACKAGE_FOLDER})
set(CPACK_COMPONENTS_ALL Unspecified desktop)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME talvenor-ani)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TALVENOR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The learner inserts a learning disc (a Video CD with a caption file and a
speech grammar per part), logs in and watches the film with English and
Korean captions, plays roles (the film stops at the learner's lines,
listens and scores them), practises pronouncing sentences, takes dictation
and reviews scores. Captions can be saved as HTML or printed.
.
The package installs the player, its tools, the default skin, sounds and
help under /opt/talvenor-ani and a desktop menu entry; the menu entry
prepares each learner's settings on the first start.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries the programs link: computed by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TALVENOR_PACKAGE_FOLDER})
# What the programs read or start at run time, which no library brings with it:
#  espeak-ng-data      the voices and dictionaries the speech engine loads
#  pocketsphinx-en-us  the acoustic model and dictionary the recogniser loads (only a
#                      Recommends of libpocketsphinx3)
#  fonts-nanum         NanumGothic for the Korean interface, NanumGothicCoding for
#                      the patch window
#  qt6-qpa-plugins     Qt's platform plugins (only a Recommends of libqt6gui6)
#  libmpv2             the film player's library, opened with the first film (not
#                      linked, so dpkg-shlibdeps does not see it)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "espeak-ng-data, pocketsphinx-en-us, fonts-nanum, qt6-qpa-plugins, libmpv2")
#  xdg-utils           xdg-open shows the help page and the web site
#  udisks2             udisksctl unmounts the disc before its tray opens
#  pulseaudio          the sound server the mixer and the engine talk to (ALSA works
#   | pipewire-pulse    without one)
#  ffmpeg, xorriso     talvenor-mkdisc converts films and writes disc images with them
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, udisks2, pulseaudio | pipewire-pulse, ffmpeg, xorriso")
#  cups                printing the caption page on a printer (PDF needs none)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups")

include(CPack)
