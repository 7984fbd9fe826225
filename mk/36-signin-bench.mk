# Hosted sign-in: where the hosted services live, the page built to sign in against the hosted
# stand-in (app/dist-hosted, for the browser suites), and the sign-in benchmarks (bench/signin).

# The hosts of the sign-in service and the maker's site. The page's build and the shell's security
# policy both take them from here.
QUILLMOOR_HOSTED_AUTH_DOMAIN ?= auth.quillmoor.example
QUILLMOOR_MAKER_SITE ?= quillmoor.example
export QUILLMOOR_HOSTED_AUTH_DOMAIN QUILLMOOR_MAKER_SITE
HOSTED_CMAKE_FLAGS := -DQUILLMOOR_HOSTED_AUTH_DOMAIN=$(QUILLMOOR_HOSTED_AUTH_DOMAIN) \
  -DQUILLMOOR_MAKER_SITE=$(QUILLMOOR_MAKER_SITE)

# Built after app/dist, with the stand-in's development key; `make run` keeps app/dist unconfigured.
.PHONY: build-app-hosted
build-app-hosted: app/dist/index.html
	cd app && node -e 'import("./e2e/support/hosted.mjs").then((m) => m.buildHostedPage())'
test-app-e2e: build-app-hosted

.PHONY: bench-signin
BENCH_TARGETS += bench-signin
bench-signin:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/signin/signin.bench.ts --platform node --format esm \
	  --dir build/bench/signin --log-level warn \
	  --transform.define 'import.meta.env.QUILLMOOR_HOSTED_AUTH_URL:"",import.meta.env.QUILLMOOR_HOSTED_KEY:"",import.meta.env.QUILLMOOR_WEB_API_BASE:""'
	node build/bench/signin/signin.bench.js
	node bench/signin/deeplink-route.bench.mjs
