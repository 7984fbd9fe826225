// The route tree. Each screen lives in a module of its own, loaded on first use.
import { createRootRoute, createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { loadProjectPage, loadSettingsScreen } from "./lendPieces";
import { RootLayout } from "./RootLayout";
import { queryClient } from "./queryClient";
import { usageReportQuery } from "../settings/usage/usageQuery";
import {
  validateCommunitySearch,
  validateProjectSearch,
  validateSettingsSearch,
  validateSkillsSearch,
} from "./searchValidation";

/**
 * How long the settings route waits for the usage report before showing the section without it:
 * long enough for a report of tens of thousands of runs on a busy machine, short enough to feel like
 * the click's own response. Later navigations keep the current screen while they wait.
 */
export const usageWaitMs = 400;

/** Resolves when `work` settles or after `ms`, whichever comes first. */
function settledWithin(work: Promise<void>, ms: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const waited = new Promise<void>((done) => (timer = setTimeout(done, ms)));
  return Promise.race([work, waited]).then(() => clearTimeout(timer));
}

export const rootRoute = createRootRoute({ component: RootLayout });

export const IndexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  component: lazyRouteComponent(() => import("./home/HomeScreen"), "HomeScreen"),
});

export const CommunityRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/community",
  validateSearch: validateCommunitySearch,
  component: lazyRouteComponent(() => import("./community/CommunityScreen"), "CommunityScreen"),
});

export const SettingsRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/settings",
  validateSearch: validateSettingsSearch,
  loaderDeps: ({ search }) => ({ section: search.section }),
  // The usage report is large: it is asked for beside the screen's code, not after it, and the
  // section reads the same cached query. A report that comes within a moment is waited for, so the
  // section shows it at once rather than "…" fading out first; a slower one leaves "…" showing.
  loader: async ({ deps }) => {
    if (deps.section === "usage")
      await settledWithin(queryClient.prefetchQuery(usageReportQuery), usageWaitMs);
  },
  component: lazyRouteComponent(loadSettingsScreen, "SettingsScreen"),
});

export const SkillsRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/skills",
  validateSearch: validateSkillsSearch,
  component: lazyRouteComponent(() => import("../catalogs/skills-screen"), "SkillsScreen"),
});

export const ProjectsIdRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/projects/$id",
  validateSearch: validateProjectSearch,
  component: lazyRouteComponent(loadProjectPage, "ProjectPage"),
});

export const routeTree = rootRoute.addChildren([
  IndexRoute,
  CommunityRoute,
  SettingsRoute,
  SkillsRoute,
  ProjectsIdRoute,
]);
