// A screen whose content arrives later: its title, the way back to the projects, and that it is not
// available yet.
import { Link } from "@tanstack/react-router";
import { ArrowLeft } from "lucide-react";

export function PlaceholderScreen({ title }: { title: string }) {
  return (
    <div className="mx-auto max-w-5xl px-6 py-8">
      <header className="flex items-center gap-3">
        <Link to="/" title="Projects" className="text-neutral-400 hover:text-neutral-100">
          <ArrowLeft size={18} />
        </Link>
        <h1 className="text-xl font-semibold">{title}</h1>
      </header>
      <p className="mt-6 text-sm text-neutral-500">This screen is not available yet.</p>
    </div>
  );
}
