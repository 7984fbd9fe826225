// The route tree. Each screen lives in a module of its own, loaded on first use.
import { createRootRoute, createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { loadProjectPage, loadSettingsScreen } from "./lendPieces";
import { RootLayout } from "./RootLayout";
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
