// The maker's site in browser suites: the page's requests to its .example addresses go to the hosted
// stand-in on loopback.

/** Routes a Playwright context's requests for the maker's site to the stand-in at `hostedOrigin`. */
export async function routeHosted(context, hostedOrigin) {
  const forward = async (route) => {
    const url = new URL(route.request().url());
    const response = await route.fetch({ url: `${hostedOrigin}${url.pathname}${url.search}` });
    await route.fulfill({ response });
  };
  await context.route("https://quillmoor.example/**", forward);
  await context.route("https://*.quillmoor.example/**", forward);
}
