# Voice in Chromium (bench/voice): a reply's text to its first sound and a dictation's stop to the
# composer's text, against the stand-in's scripted delays. Needs `make build-app`.
.PHONY: bench-voice
BENCH_TARGETS += bench-voice
bench-voice:
	node bench/voice/voice.bench.mjs
