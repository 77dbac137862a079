# Read by cpack when it makes the package (make deb): the maintainer is the
# one who makes it, named by QUIRE_MAINTAINER ("Name <address>"), else by
# DEBFULLNAME and DEBEMAIL, as Debian's own tools name them.
if(NOT "$ENV{QUIRE_MAINTAINER}" STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "$ENV{QUIRE_MAINTAINER}")
elseif(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
elseif("${CPACK_DEBIAN_PACKAGE_MAINTAINER}" STREQUAL "")
  message(FATAL_ERROR "the package needs its maintainer: set QUIRE_MAINTAINER=\"Name <address>\" "
                      "(or DEBFULLNAME and DEBEMAIL), as in make deb QUIRE_MAINTAINER=\"...\"")
endif()
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "^[^<>]*[^ <>] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "the maintainer \"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\" is not \"Name <address>\"")
endif()
