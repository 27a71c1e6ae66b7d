# Run by cpack after it installs the files to package in its staging folder, before it makes
# the package (CPACK_PRE_BUILD_SCRIPTS). The installation makes each folder as mkdir does, with
# the builder's umask taken away from its mode: under umask 077 they would be rwx------ in the
# package. The files have their modes from install() already.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
