import { createRootRoute, createRoute, Outlet, RouterProvider } from "@tanstack/react-router";
import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";

const reporter = vi.hoisted(() => ({ report: vi.fn() }));
vi.mock("../../src/hosted/errorReporter", () => ({ errorReporter: reporter }));
// A page of one route whose screen throws.
vi.mock("../../src/frame/routes", () => {
  const rootRoute = createRootRoute({ component: Outlet });
  const broken = createRoute({
    getParentRoute: () => rootRoute,
    path: "/",
    component: () => {
      throw new Error("the screen broke");
    },
  });
  return { routeTree: rootRoute.addChildren([broken]) };
});

const { createAppRouter } = await import("../../src/frame/router");

afterEach(cleanup);

it("reports an error thrown by a route's screen with the place page, and shows the router's error view", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  render(<RouterProvider router={createAppRouter()} />);
  await waitFor(() => expect(reporter.report).toHaveBeenCalled());
  const [error, place] = reporter.report.mock.calls[0];
  expect([(error as Error).message, place]).toEqual(["the screen broke", "page"]);
  expect(document.body.textContent).toContain("Something went wrong!");
  vi.restoreAllMocks();
});
