# OpenSSL's libcrypto, cross-built by scripts/setup into its cache, one per architecture.
set(QORV_OPENSSL_ROOT "/var/cache/qorv/openssl-${QORV_ARCH}" CACHE PATH "libcrypto built for this architecture")
if(EXISTS ${QORV_OPENSSL_ROOT}/lib/libcrypto.a)
  add_library(qorv_crypto STATIC IMPORTED GLOBAL)
  set_target_properties(qorv_crypto PROPERTIES
    IMPORTED_LOCATION ${QORV_OPENSSL_ROOT}/lib/libcrypto.a
    INTERFACE_INCLUDE_DIRECTORIES ${QORV_OPENSSL_ROOT}/include
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt")
else()
  message(FATAL_ERROR "libcrypto not found in ${QORV_OPENSSL_ROOT}: run scripts/setup")
endif()
