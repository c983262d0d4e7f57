// The JDBC driver class of the engine. Its static event methods are called
// by the native lock manager on the thread that waits for or releases a
// table lock: waitEvent blocks until the key is posted, resetAndPostEvent
// wakes every waiter of the key, destroyEvent forgets the key.
//
// A waiter may return without a post (the first wait of a thread on a key,
// or after the safety timeout); the lock manager re-tests its condition
// after every return, so such a return only costs one more test.
package com.loma.sql;

import java.util.HashMap;
import java.util.Map;

public class Driver {
    /** Longest single wait; a lost wake-up costs at most this much. */
    private static final long MAX_WAIT_MILLIS = 1000;

    private static final class Event {
        long posts;  // number of posts so far
    }

    private static final Map<Integer, Event> EVENTS = new HashMap<>();
    /** Per thread and key: the post count the thread saw when it last returned. */
    private static final ThreadLocal<Map<Integer, Long>> SEEN = ThreadLocal.withInitial(HashMap::new);

    /** Native peer handle; 0 until the peer exists. */
    protected int This;

    private static Event event(int key) {
        return EVENTS.computeIfAbsent(key, k -> new Event());
    }

    public static void waitEvent(int key) {
        Map<Integer, Long> seen = SEEN.get();
        synchronized (EVENTS) {
            Event e = event(key);
            Long last = seen.get(key);
            if (last != null && e.posts == last) {
                try {
                    EVENTS.wait(MAX_WAIT_MILLIS);
                } catch (InterruptedException ex) {
                    Thread.currentThread().interrupt();
                }
            }
            seen.put(key, event(key).posts);
        }
    }

    public static void resetAndPostEvent(int key) {
        synchronized (EVENTS) {
            event(key).posts++;
            EVENTS.notifyAll();
        }
    }

    public static void destroyEvent(int key) {
        synchronized (EVENTS) {
            EVENTS.remove(key);
            EVENTS.notifyAll();
        }
        SEEN.get().remove(key);
    }

    /** Number of posts of a key so far (0 for an unknown key). */
    public static long postCount(int key) {
        synchronized (EVENTS) {
            Event e = EVENTS.get(key);
            return e == null ? 0 : e.posts;
        }
    }

    /** Whether the key has a live event. */
    public static boolean hasEvent(int key) {
        synchronized (EVENTS) {
            return EVENTS.containsKey(key);
        }
    }
}
