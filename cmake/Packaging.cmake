# A Debian package of the installed program ("cpack -G DEB" in the build
# folder). The shared-library dependencies come from dpkg-shlibdeps; the rest
# are things the programs find at run time rather than link.
set(CPACK_PACKAGE_NAME orvelle)
set(CPACK_PACKAGE_VENDOR "Orvelle developers")
set(CPACK_PACKAGE_CONTACT "Orvelle developers <orvelle@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop fax program for Class 1, 2 and 2.0 fax modems")
set(CPACK_PACKAGE_DESCRIPTION "Orvelle composes faxes in a rich-text editor with cover sheets \
and a phone book, sends and receives them through a fax modem on a serial port \
(or a built-in virtual fax line), keeps them in xBase logs and OFA fax files, \
and views, prints and exports them. orvfax is its command-line tool.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts the fax editor and enhanced text start with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# PostScript input runs Ghostscript; Wayland sessions and extra image formats
# use Qt plugins that are not linked.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ghostscript, qt6-wayland, qt6-image-formats-plugins")
set(CPACK_GENERATOR DEB)
include(CPack)
