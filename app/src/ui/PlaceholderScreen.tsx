// A screen whose content arrives later: its title and the way back to the projects.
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
    </div>
  );
}
