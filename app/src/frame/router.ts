// The page's one router.
import { createRouter, ErrorComponent } from "@tanstack/react-router";
import { errorReporter } from "../hosted/errorReporter";
import { routeTree } from "./routes";

// The page's first load has no screen to keep while the route's code arrives: the root layout (and
// the launch gate in it) draws at once, over an empty page area. Later navigations keep the current
// screen until the next one is ready, as the router does by default.
const firstLoadPending = { defaultPendingMs: 0, defaultPendingMinMs: 0, defaultPendingComponent: () => null };
const laterPending = { defaultPendingMs: 1000, defaultPendingMinMs: 500, defaultPendingComponent: undefined };

function buildRouter() {
  const router = createRouter({
    routeTree,
    defaultPreload: "intent",
    // The router calls the catch handler only around routes that have an error view of their own.
    defaultErrorComponent: ErrorComponent,
    defaultOnCatch: (error) => errorReporter.report(error, "page"),
    ...firstLoadPending,
  });
  const unsubscribe = router.subscribe("onResolved", () => {
    unsubscribe();
    router.update({ ...router.options, ...laterPending });
  });
  return router;
}

export type AppRouter = ReturnType<typeof buildRouter>;

declare module "@tanstack/react-router" {
  interface Register {
    router: AppRouter;
  }
}

export let router: AppRouter;

export function createAppRouter(): AppRouter {
  // The window opens the page file itself; the application's routes start at "/".
  if (window.location.pathname === "/index.html") {
    window.history.replaceState(
      window.history.state,
      "",
      `/${window.location.search}${window.location.hash}`,
    );
  }
  router = buildRouter();
  return router;
}
