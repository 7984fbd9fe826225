// The user's public profile (handle and display name) and the welcome questions' answers.
import { badRequest, conflict, optionalText, text, type Router } from "../../lib/http.ts";
import type { AuthUser } from "../auth.ts";
import type { WebApiContext } from "../context.ts";

export function profileOf(ctx: WebApiContext, user: AuthUser) {
  return ctx.profiles.get(user.id) ?? { handle: null, displayName: null };
}

export function profileRoutes(router: Router, ctx: WebApiContext): void {
  router.get("/api/profile", (request) => profileOf(ctx, ctx.user(request)));
  router.put("/api/profile", async (request) => {
    const user = ctx.user(request);
    const { id } = user;
    const body = await request.json();
    // An empty handle gives the handle up; handles are compared without regard to case.
    const handle = text(body.handle, "handle").trim().toLowerCase() || null;
    if (handle !== null && !/^[a-z0-9_-]{3,30}$/.test(handle))
      throw badRequest("A handle has 3 to 30 letters, digits, _ or -.");
    for (const [other, profile] of ctx.profiles)
      if (handle !== null && other !== id && profile.handle === handle)
        throw conflict("That handle is taken.");
    const displayName = optionalText(body.displayName, "displayName")?.trim().slice(0, 60);
    ctx.profiles.set(id, { handle, displayName: displayName || handle || user.email.split("@")[0] });
  });

  router.get("/api/account/welcome", (request) => {
    const answers = ctx.welcome.get(ctx.user(request).id);
    return answers === undefined ? {} : { answers };
  });
  router.put("/api/account/welcome", async (request) => {
    ctx.welcome.set(ctx.user(request).id, await request.json());
  });
}
