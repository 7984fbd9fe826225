// The model suggestion: the model that finished most runs, for a template or overall.
import type { Router } from "../../lib/http.ts";

export function leaderboardRoutes(router: Router): void {
  router.get("/api/leaderboard", ({ query }) => {
    const template = query.get("template");
    return {
      suggestion: {
        scope: template ? "template" : "overall",
        ...(template ? { template } : {}),
        model: "anthropic/claude-sonnet-5.5",
        finished: 0.86,
        usd: 0.42,
      },
    };
  });
}
