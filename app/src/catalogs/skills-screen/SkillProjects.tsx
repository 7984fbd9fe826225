// Published projects that used a skill, from the maker's community feed.
import { useQuery } from "../../ui/queries";
import { Link } from "@tanstack/react-router";
import { useState } from "react";
import { communityApi, communityKeys, webApi } from "../../hosted/webApi";
import { OpenButton } from "../../ui/ExternalLink";

const orders = [
  { value: "views", label: "Most viewed" },
  { value: "likes", label: "Most liked" },
] as const;
type Order = (typeof orders)[number]["value"];

const shownProjects = 5;

/** A published project's page: always a path on the maker's site, whatever the feed answered. */
function projectPage(url: string): string {
  return webApi.publicUrl(`/${url.replace(/^\/+/, "")}`);
}

export function SkillProjects({ id }: { id: string }) {
  const [order, setOrder] = useState<Order>("views");
  const projects = useQuery({
    queryKey: communityKeys.skillProjects(id, order),
    queryFn: () => communityApi.page(order, id),
  });
  const apps = Array.isArray(projects.data?.apps) ? projects.data.apps.slice(0, shownProjects) : [];

  return (
    <section
      aria-labelledby="skill-projects-heading"
      className="flex flex-col gap-2 border-t border-neutral-800 pt-3"
    >
      <div className="flex items-center justify-between gap-2">
        <h2 id="skill-projects-heading" className="text-sm font-semibold">
          Projects using this skill
        </h2>
        <label className="flex items-center gap-1 text-xs text-neutral-400">
          Order
          <select
            value={order}
            onChange={(event) => setOrder(event.target.value as Order)}
            className="rounded-md border border-neutral-800 bg-neutral-900 px-1 py-0.5 text-xs"
          >
            {orders.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      {projects.isPending ? (
        <p className="text-xs text-neutral-400">Loading projects…</p>
      ) : projects.isError ? (
        <p className="flex items-center gap-2 text-xs text-red-400">
          Projects could not be loaded.
          <button
            type="button"
            onClick={() => void projects.refetch()}
            className="rounded-md border border-neutral-700 px-2 py-0.5"
          >
            Retry
          </button>
        </p>
      ) : apps.length === 0 ? (
        <p className="text-xs text-neutral-400">
          No public projects have recorded this skill yet. Its first successful use is included when you next
          publish that project.
        </p>
      ) : (
        <ul aria-label="Projects using this skill" className="flex flex-col gap-2">
          {apps.map((app) => (
            <li key={app.id} className="text-xs">
              <OpenButton address={projectPage(app.url)} className="text-left text-sm text-sky-400 underline">
                {app.title}
              </OpenButton>
              <p className="text-neutral-500">
                {app.author || app.handle} · {app.views} views · {app.likes} likes
              </p>
            </li>
          ))}
        </ul>
      )}
      <Link to="/community" search={{ skill: id, sort: order }} className="text-xs text-sky-400 underline">
        Show more projects using this skill
      </Link>
    </section>
  );
}
