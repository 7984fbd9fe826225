// The settings screen of "/settings": the section navigation and the chosen section.
import { Link, useSearch } from "@tanstack/react-router";
import { ArrowLeft } from "lucide-react";
import { motion } from "motion/react";
import { riseVariants, SelectionHighlight, Swap, variantStates } from "../../ui/motionPresets";
import { chosenItem, settingsSections, visibleItems } from "./settingsSections";

export function SettingsScreen() {
  const { section } = useSearch({ strict: false }) as { section?: string };
  const chosen = chosenItem(section);
  return (
    <motion.div className="mx-auto flex max-w-5xl gap-8 px-6 py-8" variants={riseVariants} {...variantStates}>
      <nav aria-label="Settings" className="sticky top-8 flex w-52 shrink-0 flex-col gap-4 self-start">
        <Link to="/" title="Projects" className="flex items-center gap-2">
          <ArrowLeft size={18} />
          <h1 className="text-xl font-semibold">Settings</h1>
        </Link>
        {settingsSections.map((group) => {
          const items = visibleItems(group);
          if (items.length === 0) return null;
          return (
            <div key={group.title} className="flex flex-col gap-0.5">
              <h3 className="px-2 text-xs tracking-wide text-neutral-500 uppercase">{group.title}</h3>
              {items.map((item) => {
                const selected = item.key === chosen.key;
                return (
                  <Link
                    key={item.key}
                    to="/settings"
                    search={{ section: item.key }}
                    aria-current={selected ? "page" : undefined}
                    className={`relative isolate rounded px-2 py-1 text-sm ${
                      selected ? "text-neutral-100" : "text-neutral-400 hover:text-neutral-100"
                    }`}
                  >
                    <SelectionHighlight group="settings-nav" value={item.key} selected={selected} />
                    {item.label}
                  </Link>
                );
              })}
            </div>
          );
        })}
      </nav>
      <Swap id={chosen.key} as="div" className="min-w-0 flex-1">
        <chosen.Section />
      </Swap>
    </motion.div>
  );
}
