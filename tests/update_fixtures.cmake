# Throwaway update-signing keys and a throwaway TLS authority for test builds,
# made once in the build folder: the devserver serves updates over HTTPS with
# a certificate of this authority, and the build trusts this authority for the
# update host and this key for updates. None of it is in the tree, and a
# build without tests never sees any of it.
find_program(OPENSSL_COMMAND openssl REQUIRED)
find_program(MINISIGN_COMMAND minisign REQUIRED)

set(CORVANE_TEST_UPDATE_FOLDER "${PROJECT_BINARY_DIR}/test-update")
set(folder "${CORVANE_TEST_UPDATE_FOLDER}")
file(MAKE_DIRECTORY "${folder}")

function(corvane_run_or_fail)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${folder}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "making the test update fixtures failed: ${ARGN}\n${errors}")
  endif()
endfunction()

if(NOT EXISTS "${folder}/server.pem")
  corvane_run_or_fail("${OPENSSL_COMMAND}" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
                      -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Corvane test update authority")
  corvane_run_or_fail("${OPENSSL_COMMAND}" req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
                      -keyout server.key -out server.csr -subj "/CN=127.0.0.1")
  file(WRITE "${folder}/server.ext" "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
  corvane_run_or_fail("${OPENSSL_COMMAND}" x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial
                      -out server.pem -days 3650 -extfile server.ext)
endif()
foreach(name signing other)
  if(NOT EXISTS "${folder}/${name}.pub")
    corvane_run_or_fail("${MINISIGN_COMMAND}" -G -f -W -p ${name}.pub -s ${name}.key)
  endif()
endforeach()

# The build's trusted keys text: one line, the base64 of the public-key file.
execute_process(COMMAND base64 -w0 "${folder}/signing.pub" OUTPUT_VARIABLE key_line RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "can't encode the test update key")
endif()
file(WRITE "${folder}/trusted-keys.txt" "# The test builds' throwaway update-signing key.\n${key_line}\n")
