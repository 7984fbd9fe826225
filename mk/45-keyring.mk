# Credential-store tests against a real GNOME Keyring in a private D-Bus session, with no display
# so that an unlock prompt fails at once instead of waiting.
.PHONY: test-keyring
TEST_TARGETS += test-keyring
test-keyring:
	env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- shell/tests/vault/with-keyring.sh \
	  ctest --test-dir $(SHELL_BUILD) -L keyring --output-on-failure

# secret_set on a 10 KiB vault and a cached secret_get, against the same private keyring.
.PHONY: bench-vault
BENCH_TARGETS += bench-vault
bench-vault:
	mkdir -p build/bench
	g++ -std=c++20 -O2 -Ishell/src -Ishell bench/vault/vault_bench.cpp \
	  $(SHELL_BUILD)/src/vault/libquillmoor_vault.a \
	  $(SHELL_BUILD)/src/platform/linux/libquillmoor_credential_store.a $$(pkg-config --libs libsecret-1) \
	  -o build/bench/vault_bench
	env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- shell/tests/vault/with-keyring.sh \
	  build/bench/vault_bench
