# Sourced by check-wic.sh and packaging/windows/check-msi.sh, with
# WINEPREFIX set: the codec's keys as they look in that prefix.
wic_keys=('CLSID\{12BBBFAB-1343-4D9D-A159-41788BE103D7}'
          'CLSID\{7ED96837-96F0-4812-B211-F13C24117ED3}\Instance\{12BBBFAB-1343-4D9D-A159-41788BE103D7}'
          '.pcx' '.dcx' '.snap')
# wic_registry DLL: the keys as reg lists them, the Windows path DLL as
# @DLL@ (registry.txt's form).
wic_registry() {
  local key
  for key in "${wic_keys[@]}"; do
    timeout 120 wine reg query "HKLM\\Software\\Classes\\$key" /s < /dev/null 2> /dev/null || echo "absent: $key"
  # Through the environment: awk -v would read the path's backslashes as escapes.
  done | tr -d '\r' | DLL="$1" awk '{ dll = ENVIRON["DLL"]; i = index($0, dll)
    if (i) $0 = substr($0, 1, i - 1) "@DLL@" substr($0, i + length(dll)); print }'
}
