# The window's and the video encoder's plugins (their build: Makefile):
# loaded only when needed, found beside the program and where it is
# installed, and a missing one or its library named with what to install.
TEST_STEPS += "tests/plugins/plugin-test.sh $(BUILD)/palwave"
