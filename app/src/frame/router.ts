// The page's one router.
import { createRouter } from "@tanstack/react-router";
import { errorReporter } from "../hosted/errorReporter";
import { routeTree } from "./routes";

function buildRouter() {
  return createRouter({
    routeTree,
    defaultPreload: "intent",
    defaultOnCatch: (error) => errorReporter.report(error, "page"),
  });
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
