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
  // section reads the same cached query. The screen is not held for it: it draws while the answer
  // is on its way, and the section waits a moment for a quick one (usageWaitMs).
  loader: ({ deps }) => {
    if (deps.section === "usage") void queryClient.prefetchQuery(usageReportQuery);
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
