// The page's entry. Static imports run first, in this order: libraries, the skills catalogue, the
// router and query cache, then usage analytics, whose imports start the agent connection. Then the
// start-up steps below, in order. The hosted sign-in client's library loads only when a session is
// stored or on the first sign-in.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./catalogs/skills";
import { RouterProvider } from "@tanstack/react-router";
import { QueryClientProvider } from "@tanstack/react-query";
import { analytics } from "./hosted/analytics";
import { handleDeepLinks } from "./frame/deepLinks";
import { errorReporter } from "./hosted/errorReporter";
import { hostedClient } from "./hosted/hostedClient";
import { webApi } from "./hosted/webApi";
import { createQueryClient } from "./frame/queryClient";
import { createAppRouter } from "./frame/router";
import { telemetryClient } from "./hosted/telemetry";
import { applyHeldStylesheets } from "./frame/launch/pageGate";
import "./index.css";

// The full stylesheet, held back from the first paint, applies as soon as it has loaded.
applyHeldStylesheets();

hostedClient.auth.onAuthStateChange((_event, session) => {
  if (!session) return;
  void webApi.flushFeedback();
  void telemetryClient.flush();
});
void hostedClient.auth.restoreStoredSession();

errorReporter.install();
void errorReporter.collect();

const router = createAppRouter();

handleDeepLinks((skill) => void router.navigate({ to: "/skills", search: { skill } }));

analytics.install();
router.subscribe("onResolved", (navigation) => analytics.screen(navigation));

const queryClient = createQueryClient();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
    </QueryClientProvider>
  </StrictMode>,
);
